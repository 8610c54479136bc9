import { describe, expect, it } from "vitest";
import { keepsDrawnRows, keepsDrawnStretch, scrollTopToReveal, visibleRange } from "./virtualRows";

describe("visibleRange", () => {
  const base = { rowHeight: 30, viewport: 300, overscan: 5, count: 5000 };
  it.each([
    ["top", { scrollTop: 0 }, { first: 0, last: 15, offsetTop: 0 }],
    ["middle", { scrollTop: 3000 }, { first: 95, last: 115, offsetTop: 2850 }],
    ["part-way into a row", { scrollTop: 3015 }, { first: 95, last: 116, offsetTop: 2850 }],
    ["bottom", { scrollTop: 5000 * 30 - 300 }, { first: 4985, last: 5000, offsetTop: 4985 * 30 }],
    ["scrolled past the end (a shrunk list)", { scrollTop: 1e9 }, { first: 4994, last: 5000, offsetTop: 4994 * 30 }],
    ["zero rows", { count: 0 }, { first: 0, last: 0, offsetTop: 0 }],
    ["fewer rows than fit", { count: 3 }, { first: 0, last: 3, offsetTop: 0 }],
    ["no overscan", { scrollTop: 300, overscan: 0 }, { first: 10, last: 20, offsetTop: 300 }],
    ["a taller viewport after a resize", { scrollTop: 300, viewport: 600, overscan: 0 }, { first: 10, last: 30, offsetTop: 300 }],
    ["a zero-height viewport still draws the row at the top", { scrollTop: 300, viewport: 0, overscan: 0 }, { first: 10, last: 11, offsetTop: 300 }],
    ["negative scroll (rubber band)", { scrollTop: -40, overscan: 0 }, { first: 0, last: 10, offsetTop: 0 }],
  ])("%s", (_name, change, expected) => {
    expect(visibleRange({ scrollTop: 0, ...base, ...change })).toEqual(expected);
  });

  it("the number of drawn rows does not grow with the list", () => {
    const sizes = [1_000, 100_000, 1_000_000].map((count) => {
      const r = visibleRange({ ...base, count, scrollTop: (count / 2) * 30 });
      return r.last - r.first;
    });
    expect(new Set(sizes).size).toBe(1);
  });
});

describe("scrollTopToReveal", () => {
  it.each([
    ["already visible", 5, 0, 0],
    ["above the view", 2, 300, 60],
    ["below the view", 20, 0, 20 * 30 + 30 - 300],
    ["below, under a sticky header", 20, 0, 20 * 30 + 30 - 270],
  ])("%s", (_name, index, scrollTop, expected) => {
    const header = _name.includes("header") ? 30 : 0;
    expect(scrollTopToReveal(index, 30, scrollTop, 300, header)).toBe(expected);
  });
});

describe("keepsDrawnRows", () => {
  const range = (first: number, last: number) => ({ first, last, offsetTop: first * 30 });
  it.each([
    ["the view measured a little shorter than guessed", range(0, 27), range(0, 25), true],
    ["the same rows", range(10, 40), range(10, 40), true],
    ["a row needed below the drawn ones", range(0, 27), range(0, 28), false],
    ["a row needed above the drawn ones", range(10, 40), range(9, 39), false],
    ["far more rows drawn than needed (a window made much smaller)", range(0, 60), range(0, 20), false],
    ["just two overscans more", range(0, 32), range(0, 20), true],
    ["nothing needed, nothing drawn", range(0, 0), range(0, 0), true],
    ["nothing needed (the list emptied), rows drawn", range(0, 20), range(0, 0), false],
  ])("%s", (_name, drawn, needed, keeps) => {
    expect(keepsDrawnRows(drawn, needed, 6)).toBe(keeps);
  });
});

describe("keepsDrawnStretch", () => {
  const stretch = (top: number, bottom: number) => ({ top, bottom });
  it.each([
    ["the first measure: the content starts lower and the view is shorter than the guess", stretch(0, 900), stretch(-150, 600), true],
    ["a short scroll inside the drawn stretch", stretch(0, 900), stretch(100, 850), true],
    ["a scroll past the drawn bottom", stretch(0, 900), stretch(300, 1050), false],
    ["a scroll back above the drawn top", stretch(400, 1150), stretch(300, 1050), false],
    ["a view much shorter than the drawn stretch (the window made small)", stretch(0, 2000), stretch(0, 300), false],
    ["content wholly below the view, nothing drawn", stretch(-900, 0), stretch(-950, -50), true],
  ])("%s", (_name, drawn, needed, keeps) => {
    expect(keepsDrawnStretch(drawn, needed, needed.bottom - needed.top)).toBe(keeps);
  });
});
