import { describe, expect, it } from "vitest";
import { autoPairEdit } from "./autoPair";

const PAIRS = { "(": ")", "[": "]", "{": "}", "`": "`", '"': '"', "'": "'" };

describe("autoPairEdit", () => {
  it.each([
    ["opening without selection", "ab", 1, 1, "(", { text: "a()b", selStart: 2, selEnd: 2 }],
    ["wraps a selected word and keeps it selected", "a word b", 2, 6, "(", { text: "a (word) b", selStart: 3, selEnd: 7 }],
    ["steps over an identical closing character", "f()", 2, 2, ")", { text: "f()", selStart: 3, selEnd: 3 }],
    ["steps over a closing quote", 'say ""', 5, 5, '"', { text: 'say ""', selStart: 6, selEnd: 6 }],
    ["no pair for an apostrophe after a letter", "don", 3, 3, "'", null],
    ["no pair for a backtick after a digit", "x1", 2, 2, "`", null],
    ["a quote after a space pairs", "a ", 2, 2, '"', { text: 'a ""', selStart: 3, selEnd: 3 }],
    ["a closing bracket with nothing to step over is typed as usual", "a", 1, 1, "]", null],
    ["other keys are typed as usual", "a", 1, 1, "x", null],
    ["a bracket after a word still pairs", "f", 1, 1, "(", { text: "f()", selStart: 2, selEnd: 2 }],
  ])("%s", (_name, text, start, end, key, expected) => {
    expect(autoPairEdit(PAIRS, text as string, start as number, end as number, key as string)).toEqual(expected);
  });
});
