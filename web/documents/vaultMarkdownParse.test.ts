import { describe, expect, it } from "vitest";
import { MAX_BLOCKS_PER_PIECE, markdownPieces, vaultMarked } from "./vaultMarkdownParse";

const longList = Array.from({ length: MAX_BLOCKS_PER_PIECE * 2 + 3 }, (_, i) => `Paragraph ${i} with [a link][ref].`).join("\n\n");

describe("markdownPieces", () => {
  it.each([
    { name: "empty", text: "" },
    { name: "headings, lists, a table and code", text: "# One\n\n- a\n- [ ] b\n\n## Two\n\n| A | B |\n| --- | --- |\n| 1 | 2 |\n\n```ts\nconst x = 1;\n```\n" },
    { name: "a reference defined after its use, many pieces apart", text: `${longList}\n\n[ref]: https://example.org/a` },
    { name: "a loose list and a quote across a blank line", text: "- one\n\n- two\n\n> quoted\nline\n\ntext" },
  ])("joined, give the whole text's HTML: $name", ({ text }) => {
    expect(markdownPieces(text).join("")).toBe(vaultMarked.parse(text, { async: false }));
  });

  it("starts a piece at each heading and after the most blocks, so an edit leaves the other pieces alone", () => {
    const text = `# A\n\npara a\n\n# B\n\npara b\n\n${longList}`;
    const pieces = markdownPieces(text);
    expect(pieces[0]).toContain("<h1>A</h1>");
    expect(pieces[1]).toContain("<h1>B</h1>");
    expect(pieces.length).toBeGreaterThanOrEqual(4);
    const edited = markdownPieces(text.replace("para b", "para b, edited"));
    expect(edited.filter((piece, i) => piece !== pieces[i])).toHaveLength(1);
  });
});
