// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { headingOutline, headingSlug } from "./headingOutline";

describe("headingOutline", () => {
  it("nests headings by level and gives ids to those without one", () => {
    const root = document.createElement("div");
    root.innerHTML = "<h1>Plan</h1><h2>Risks</h2><h3 id='keep'>Detail</h3><h2>Risks</h2><h1>  </h1><h3>Deep</h3>";
    const outline = headingOutline(root);
    const shape = (entries: typeof outline): unknown =>
      entries.map((e) => [e.title, e.level, e.id, ...(e.children ? [shape(e.children)] : [])]);
    expect(shape(outline)).toEqual([
      ["Plan", 0, "sec-0-plan", [["Risks", 1, "sec-1-risks", [["Detail", 2, "keep"]]], ["Risks", 1, "sec-3-risks"]]],
      ["Untitled", 0, "sec-4-h", [["Deep", 2, "sec-5-deep"]]],
    ]);
    expect(root.querySelector("h2")!.id).toBe("sec-1-risks");
    expect(outline[0]!.anchor).toBe("sec-0-plan");
  });

  it.each([
    ["Q3 — Revenue & Risks!", "q3-revenue-risks"],
    ["Ünïcode", "n-code"],
    ["a".repeat(60), "a".repeat(40)],
    ["***", "h"],
  ])("slug of %s", (text, slug) => expect(headingSlug(text)).toBe(slug));
});
