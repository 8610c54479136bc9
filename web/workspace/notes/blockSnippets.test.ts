import { describe, expect, it } from "vitest";
import { BlockSnippets, insertSnippet, matchingSnippets, slashQueryAt } from "./blockSnippets";

describe("slashQueryAt", () => {
  it.each([
    ["/", { start: 0, query: "" }],
    ["/ta", { start: 0, query: "ta" }],
    ["line\n/h", { start: 5, query: "h" }],
    ["text /ta", null],
    ["/ta b", null],
    ["a/", null],
  ])("%j → %j", (text, expected) => expect(slashQueryAt(text, text.length)).toEqual(expected));
});

describe("matchingSnippets", () => {
  it.each([
    ["ta", ["Table"]],
    ["li", ["Bullet list", "Numbered list", "Wiki link"]],
    ["h", ["Heading 1", "Heading 2"]],
    ["", BlockSnippets.map((s) => s.label)],
    ["zz", []],
  ])("%j offers %j", (query, labels) => expect(matchingSnippets(query).map((s) => s.label)).toEqual(labels));
});

describe("insertSnippet", () => {
  const byKey = (key: string) => BlockSnippets.find((s) => s.key === key)!;

  it("a code block leaves the caret on the empty line inside the fence", () => {
    const { text, caret } = insertSnippet("intro\n/co", 6, 9, byKey("code"));
    expect(text).toBe("intro\n```\n\n```\n");
    expect(text.slice(0, caret)).toBe("intro\n```\n");
  });

  it("a wiki link leaves the caret between the brackets, keeping the text after the caret", () => {
    const { text, caret } = insertSnippet("/wi tail", 0, 3, byKey("wiki"));
    expect(text).toBe("[[]] tail");
    expect(caret).toBe(2);
  });

  it("a heading leaves the caret after its marker", () => {
    expect(insertSnippet("/h1", 0, 3, byKey("h1"))).toEqual({ text: "# ", caret: 2 });
  });
});
