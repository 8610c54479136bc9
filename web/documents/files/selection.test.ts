import { describe, expect, it } from "vitest";
import { afterDeletion, clickSelection, contextSelection, movedIndex, NoSelection, selectOnly, withoutPaths, type FileSelection } from "./selection";

const rows = ["a", "b", "c", "d", "e"];
const plain = { shift: false, toggle: false };
const toggle = { shift: false, toggle: true };
const shift = { shift: true, toggle: false };

describe("clickSelection", () => {
  it.each<[string, FileSelection, number, typeof plain, FileSelection]>([
    ["plain click selects the row alone", { paths: ["a", "c"], anchor: "c" }, 1, plain, { paths: ["b"], anchor: "b" }],
    ["ctrl-click adds and moves the anchor", selectOnly("a"), 2, toggle, { paths: ["a", "c"], anchor: "c" }],
    ["ctrl-click on a selected row removes it", { paths: ["a", "c"], anchor: "a" }, 2, toggle, { paths: ["a"], anchor: "c" }],
    ["shift-click adds the range from the anchor, upwards too", selectOnly("d"), 1, shift, { paths: ["d", "b", "c"], anchor: "d" }],
    ["shift-click after ctrl-click adds to the existing selection", { paths: ["a", "c"], anchor: "c" }, 4, shift, { paths: ["a", "c", "d", "e"], anchor: "c" }],
    ["shift-click without an anchor is a plain click", NoSelection, 3, shift, { paths: ["d"], anchor: "d" }],
    ["shift-click whose anchor is not shown adds the clicked row", { paths: ["x/y"], anchor: "x/y" }, 2, shift, { paths: ["x/y", "c"], anchor: "x/y" }],
  ])("%s", (_name, sel, index, mods, expected) => expect(clickSelection(sel, rows, index, mods)).toEqual(expected));
});

describe("contextSelection", () => {
  it("keeps a selection holding the row, else selects the row alone", () => {
    const sel = { paths: ["a", "b"], anchor: "b" };
    expect(contextSelection(sel, "a")).toBe(sel);
    expect(contextSelection(sel, "c")).toEqual(selectOnly("c"));
  });
});

describe("movedIndex", () => {
  it.each<[string | null, number, number]>([
    [null, 1, 0],
    ["zz", -1, 0],
    ["a", -1, 0],
    ["e", 1, 4],
    ["c", 1, 3],
    ["c", -1, 1],
  ])("anchor %j step %j → %j", (anchor, step, expected) => expect(movedIndex(rows, anchor, step)).toBe(expected));

  it("has nowhere to go without rows", () => expect(movedIndex([], null, 1)).toBe(-1));
});

describe("withoutPaths", () => {
  it("drops deleted paths and an anchor among them", () => {
    expect(withoutPaths({ paths: ["a", "b", "c"], anchor: "b" }, ["b", "c"])).toEqual({ paths: ["a"], anchor: null });
  });
});

describe("afterDeletion", () => {
  it.each<[string, FileSelection, string[], FileSelection]>([
    ["one row deleted: nothing selected, the row after it active", selectOnly("b"), ["b"], { paths: [], anchor: "c" }],
    ["the last row deleted: the row before it active", selectOnly("e"), ["e"], { paths: [], anchor: "d" }],
    ["a range deleted: the row after the range active", { paths: ["b", "c", "d"], anchor: "b" }, ["b", "c", "d"], { paths: [], anchor: "e" }],
    ["every row deleted: no active row", { paths: rows, anchor: "a" }, rows, { paths: [], anchor: null }],
    ["a delete that stopped part way keeps the paths left", { paths: ["a", "b", "c"], anchor: "a" }, ["a"], { paths: ["b", "c"], anchor: null }],
  ])("%s", (_label, sel, deleted, expected) => {
    expect(afterDeletion(sel, rows, deleted)).toEqual(expected);
  });
});
