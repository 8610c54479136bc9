import { describe, expect, it } from "vitest";
import { textChange } from "./undoableEdit";

describe("textChange", () => {
  it.each([
    ["equal texts", "abc", "abc", null],
    ["wrap a word in bold", "say hi now", "say **hi** now", { start: 4, end: 6, insert: "**hi**" }],
    ["auto-pair at the end", "f", "f()", { start: 1, end: 1, insert: "()" }],
    ["replace a slash query by a block", "a\n/co\nb", "a\n```\n\n```\n\nb", { start: 2, end: 5, insert: "```\n\n```\n" }],
    ["delete a stretch", "one two three", "one three", { start: 5, end: 9, insert: "" }],
    ["repeated characters stay a minimal stretch", "aaaa", "aaaaa", { start: 4, end: 4, insert: "a" }],
    ["whole replacement", "abc", "xyz", { start: 0, end: 3, insert: "xyz" }],
  ])("%s", (_label, before, after, expected) => {
    const change = textChange(before, after);
    expect(change).toEqual(expected);
    if (change) expect(before.slice(0, change.start) + change.insert + before.slice(change.end)).toBe(after);
  });

  it("does not split a surrogate pair", () => {
    const change = textChange("x😀y", "x😃y")!;
    expect(change).toEqual({ start: 1, end: 3, insert: "😃" });
  });
});
