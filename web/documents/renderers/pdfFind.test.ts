// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { searchHits } from "../searchHits";
import { pageTextHas, renumberPageHits } from "./pdfFind";
import { pdfPageOf } from "./pdf";

function pageBox(page: number, spans: string[]): HTMLDivElement {
  const box = document.createElement("div");
  box.setAttribute("data-page", String(page));
  const layer = document.createElement("div");
  for (const text of spans) layer.append(Object.assign(document.createElement("span"), { textContent: text }));
  box.append(layer);
  return box;
}

describe("find page by page", () => {
  it("numbers hits across pages as one search over the whole document does", () => {
    const pages = [pageBox(1, ["Alpha beta", "beta"]), pageBox(2, ["nothing here"]), pageBox(3, ["BETA and beta"])];
    const whole = document.createElement("div");
    whole.append(...pages.map((p) => p.cloneNode(true)));
    const expected = searchHits(whole, "beta", { pageOf: pdfPageOf });

    const found = [];
    let running = 0;
    for (const box of pages) {
      const page = renumberPageHits(box, searchHits(box, "beta", { pageOf: pdfPageOf }), running, found.length);
      running += page.matches;
      found.push(...page.hits);
    }
    expect(found).toEqual(expected);
    const marks = pages.flatMap((p) => [...p.querySelectorAll("mark.viewer-hit")]);
    expect(marks.map((m) => [m.getAttribute("data-hit-id"), m.getAttribute("data-hit-index")])).toEqual(
      expected.map((h) => [h.id, String(h.index)]),
    );
  });

  it("tells from a page's text items whether it can hold a match", () => {
    const items = [{ str: "Quarterly Review" }, { type: "beginMarkedContent" }, { str: "  notes" }];
    expect(pageTextHas(items, "review")).toBe(true);
    expect(pageTextHas(items, "review notes")).toBe(false);
    expect(pageTextHas([], "x")).toBe(false);
  });
});
