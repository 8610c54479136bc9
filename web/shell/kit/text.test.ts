import { describe, expect, it } from "vitest";
import { capitalize, formatFileSize, humanizeKey, itemActionName, trimSlashes } from "./text";

describe("trimSlashes", () => {
  it.each([
    ["//notes/a.md/", "notes/a.md"],
    ["", ""],
    [undefined, ""],
    ["///", ""],
    ["a//b", "a//b"],
  ])("%j → %j", (input, expected) => expect(trimSlashes(input)).toBe(expected));
});

describe("humanizeKey and capitalize", () => {
  it.each([
    ["client__alpha-x ", "client alpha x"],
    ["--a--", "a"],
    ["plain", "plain"],
  ])("humanizeKey(%j) = %j", (input, expected) => expect(humanizeKey(input)).toBe(expected));

  it.each([
    ["word", "Word"],
    ["", ""],
    [undefined, undefined],
    ["élan", "Élan"],
  ])("capitalize(%j) = %j", (input, expected) => expect(capitalize(input)).toBe(expected));
});

describe("formatFileSize", () => {
  it.each([
    [undefined, ""],
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [1024 * 1024 - 1, "1024.0 KB"],
    [1024 * 1024, "1.0 MB"],
    [5.25 * 1024 * 1024, "5.3 MB"],
  ])("%j bytes → %j", (bytes, expected) => expect(formatFileSize(bytes)).toBe(expected));
});

describe("itemActionName", () => {
  it.each([
    ["Mark done", "Send the deck", "Mark done: Send the deck"],
    ["Delete", "  two\n lines  ", "Delete: two lines"],
    ["Move up", "", "Move up"],
    ["Acknowledge", undefined, "Acknowledge"],
  ])("%j for %j is %j", (action, item, expected) => expect(itemActionName(action, item)).toBe(expected));
});
