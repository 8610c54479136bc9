// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { activateHit, clearHits, flattenOutline, matchOffsets, searchHits, snippetAround } from "./searchHits";

function dom(html: string): HTMLElement {
  const div = document.createElement("div");
  div.innerHTML = html;
  return div;
}

describe("matchOffsets", () => {
  it.each([
    ["aaaa", "aa", [0, 2]],
    ["abcabc", "bc", [1, 4]],
    ["abc", "x", []],
    ["abc", "", []],
  ])("%s / %s", (hay, needle, offsets) => expect(matchOffsets(hay, needle)).toEqual(offsets));
});

describe("snippetAround", () => {
  it.each([
    ["a match at the start of a short text has no ellipses", "Revenue grew", 0, 7, "Revenue grew"],
    ["a match inside a long line has both", `${"x".repeat(50)} needle ${"y".repeat(50)}`, 51, 6, `…${"x".repeat(31)} needle ${"y".repeat(31)}…`],
    ["white space runs become one space", "one\n\n  two   three", 5, 3, "one two three"],
  ])("%s", (_label, text, at, length, snippet) => expect(snippetAround(text, at, length)).toBe(snippet));
});

describe("searchHits", () => {
  it("marks each match with its own id and index, in document order", () => {
    const root = dom("<p>Harbor harbor HARBOR</p><p>the <b>harbor</b> plan</p>");
    const hits = searchHits(root, "  harbor ");
    expect(hits.map((h) => [h.id, h.index])).toEqual([["hit-0-0", 0], ["hit-0-1", 1], ["hit-0-2", 2], ["hit-0-3", 3]]);
    const marks = [...root.querySelectorAll("mark.viewer-hit")];
    expect(marks.map((m) => [m.textContent, m.getAttribute("data-hit-index")])).toEqual([
      ["Harbor", "0"], ["harbor", "1"], ["HARBOR", "2"], ["harbor", "3"],
    ]);
    activateHit(root, "hit-0-1");
    expect([...root.querySelectorAll("mark.is-active")].map((m) => m.getAttribute("data-hit-id"))).toEqual(["hit-0-1"]);
    activateHit(root, null);
    expect(root.querySelectorAll("mark.is-active")).toHaveLength(0);
  });

  it("numbers hits by page and keeps page order", () => {
    const root = dom('<div data-page="1"><span>alpha one</span></div><div data-page="2"><span>alpha two alpha</span></div>');
    const pageOf = (node: Text) => Number(node.parentElement!.closest("[data-page]")!.getAttribute("data-page"));
    const hits = searchHits(root, "alpha", { pageOf });
    expect(hits.map((h) => [h.id, h.page])).toEqual([["hit-1-0", 1], ["hit-2-1", 2], ["hit-2-2", 2]]);
  });

  it("skips script and style text, never spans nodes, and clears old marks on a blank query", () => {
    const root = dom("<p>split <i>phr</i>ase</p><style>.phrase{}</style><p>phrase</p>");
    expect(searchHits(root, "phrase")).toHaveLength(1);
    expect(searchHits(root, "   ")).toEqual([]);
    expect(root.querySelectorAll("mark")).toHaveLength(0);
    expect(root.querySelector("p:last-child")!.childNodes).toHaveLength(1);
  });

  it("leaves the text as it was after clearing", () => {
    const root = dom("<p>one two one</p>");
    searchHits(root, "one");
    clearHits(root);
    expect(root.innerHTML).toBe("<p>one two one</p>");
  });
});

describe("flattenOutline", () => {
  it("lists each entry before its children, depth first", () => {
    const tree = [
      { id: "a", title: "A", level: 0, children: [{ id: "a1", title: "A1", level: 1, children: [{ id: "a1x", title: "x", level: 2 }] }] },
      { id: "b", title: "B", level: 0 },
    ];
    expect(flattenOutline(tree).map((e) => e.id)).toEqual(["a", "a1", "a1x", "b"]);
  });
});
