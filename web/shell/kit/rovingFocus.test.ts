import { describe, expect, it } from "vitest";
import { rovingIndex, type RovingOrientation } from "./rovingFocus";

describe("rovingIndex", () => {
  // key, current, count, orientation, wrap, expected
  it.each<[string, number, number, RovingOrientation, boolean, number | null]>([
    // tabs and toolbars: left and right, round the ends
    ["ArrowRight", 0, 5, "horizontal", true, 1],
    ["ArrowRight", 4, 5, "horizontal", true, 0],
    ["ArrowLeft", 0, 5, "horizontal", true, 4],
    ["ArrowLeft", 3, 5, "horizontal", true, 2],
    ["Home", 3, 5, "horizontal", true, 0],
    ["End", 1, 5, "horizontal", true, 4],
    // the cross axis is no move
    ["ArrowDown", 1, 5, "horizontal", true, null],
    ["ArrowRight", 1, 5, "vertical", true, null],
    // list boxes and menus: up and down
    ["ArrowDown", 2, 3, "vertical", true, 0],
    ["ArrowUp", 0, 3, "vertical", true, 2],
    ["ArrowDown", 0, 3, "vertical", false, 1],
    // stopping at the ends
    ["ArrowDown", 2, 3, "vertical", false, 2],
    ["ArrowUp", 0, 3, "vertical", false, 0],
    ["ArrowRight", 4, 5, "horizontal", false, 4],
    // radio groups take all four arrows
    ["ArrowDown", 6, 7, "both", true, 0],
    ["ArrowRight", 2, 7, "both", true, 3],
    ["ArrowUp", 0, 7, "both", true, 6],
    ["ArrowLeft", 5, 7, "both", true, 4],
    // nothing focused yet: forward starts at the first, backward at the last
    ["ArrowDown", -1, 4, "vertical", true, 0],
    ["ArrowUp", -1, 4, "vertical", true, 3],
    ["ArrowLeft", -1, 4, "horizontal", false, 3],
    // a stale index past the end counts as none
    ["ArrowRight", 9, 4, "horizontal", true, 0],
    // one item stays put; no items, no move
    ["ArrowRight", 0, 1, "horizontal", true, 0],
    ["End", 0, 1, "vertical", true, 0],
    ["ArrowDown", -1, 0, "vertical", true, null],
    ["Home", -1, 0, "both", true, null],
    // other keys are left to the widget
    ["Enter", 1, 5, "both", true, null],
    [" ", 1, 5, "horizontal", true, null],
    ["Tab", 1, 5, "vertical", true, null],
  ])("%s from %i of %i (%s, wrap %s) goes to %s", (key, current, count, orientation, wrap, expected) => {
    expect(rovingIndex(key, current, count, { orientation, wrap })).toBe(expected);
  });

  it("wraps unless told not to", () => {
    expect(rovingIndex("ArrowRight", 2, 3, { orientation: "horizontal" })).toBe(0);
  });
});
