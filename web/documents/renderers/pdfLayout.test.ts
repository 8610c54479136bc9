import { describe, expect, it } from "vitest";
import { offsetOf, pageBoxSize, pageTops, readingPositionAt } from "./pdfLayout";

describe("pageBoxSize", () => {
  it.each([
    { base: { width: 612, height: 792 }, zoom: 1, box: { width: 612, height: 792 } },
    { base: { width: 612, height: 792 }, zoom: 1.1, box: { width: 673, height: 871 } },
    { base: { width: 612, height: 792 }, zoom: 0.25, box: { width: 153, height: 198 } },
    { base: { width: 595.28, height: 841.89 }, zoom: 1.5, box: { width: 892, height: 1262 } },
  ])("$base.width×$base.height at $zoom is $box.width×$box.height", ({ base, zoom, box }) => {
    expect(pageBoxSize(base, zoom)).toEqual(box);
  });
});

describe("reading position across a zoom", () => {
  // A column that starts 20px down with 16px between boxes.
  const heights = [100, 100, 200, 100];
  const tops = pageTops(heights, 16, 20);

  it("puts each box below the one before it", () => {
    expect(tops).toEqual([20, 136, 252, 468]);
    expect(pageTops([], 16, 20)).toEqual([]);
  });

  it.each([
    { offset: 0, index: 0, into: 0, why: "above the first page" },
    { offset: 70, index: 0, into: 0.5, why: "half-way into the first page" },
    { offset: 125, index: 1, into: 0, why: "in the gap: the next page, at its top" },
    { offset: 302, index: 2, into: 0.25, why: "a quarter into a taller page" },
    { offset: 567, index: 3, into: 0.99, why: "near the end of the last page" },
    { offset: 9999, index: 3, into: 1, why: "past the end" },
  ])("$why", ({ offset, index, into }) => {
    const position = readingPositionAt(offset, tops, heights);
    expect(position?.index).toBe(index);
    expect(position?.into).toBeCloseTo(into, 5);
  });

  it("scrolls to the same spot of the same page once every box doubled", () => {
    const before = readingPositionAt(302, tops, heights)!;
    const doubled = heights.map((h) => h * 2);
    const after = offsetOf(before, pageTops(doubled, 16, 20), doubled);
    // Page 3 now starts at 20 + 216 + 216 = 452; a quarter of its 400px is 100 more.
    expect(after).toBe(552);
    expect(readingPositionAt(after, pageTops(doubled, 16, 20), doubled)).toEqual(before);
  });

  it("has no position without pages", () => {
    expect(readingPositionAt(100, [], [])).toBeNull();
  });
});
