import { describe, expect, it } from "vitest";
import { viewerPathFromSearch, viewerWindowUrl } from "./viewerAddress";

describe("the address of a document window", () => {
  it.each([
    ["?viewer=docs%2Ffield-handbook.pdf", "docs/field-handbook.pdf"],
    ["?viewer=%2Fnotes%2Fplan%20a.md&x=1", "notes/plan a.md"],
    ["?x=1&viewer=slides+deck.pptx", "slides deck.pptx"],
    ["", null],
    ["?viewer=", null],
    ["?viewer=%20%2F", null],
    ["?other=a.md", null],
    ["?viewer=a%00b.md", null],
    ["?viewer=a%0Ab.md", null],
    [`?viewer=${"a".repeat(4097)}`, null],
  ])("%s names %j", (search, expected) => expect(viewerPathFromSearch(search)).toBe(expected));

  it.each(["docs/Q3 Review & Plan.pptx", "notes/ünïcode #1?.md", "a/b%20c.pdf"])("reads back the path %j its window was opened with", (path) => {
    const url = viewerWindowUrl(path);
    expect(url.startsWith("/?viewer=")).toBe(true);
    expect(viewerPathFromSearch(url.slice(1))).toBe(path);
  });
});
