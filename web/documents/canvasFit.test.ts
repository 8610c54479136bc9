import { describe, expect, it } from "vitest";
import { shownCanvasWidth } from "./canvasFit";

// Rows as the shell lays them out: the window less the 344 px Presence column.
const row = (windowWidth: number) => windowWidth - 344;

describe("shownCanvasWidth", () => {
  it.each([
    // label, row width, view minimum, set width → shown width, overlay
    ["a wide window shows the set width", row(1920), 420, 560, 560, false],
    ["the view keeps its comfortable width first", row(1360), 420, 560, 456, false],
    ["then the canvas stops at its minimum and the view gives way", row(1100), 420, 560, 300, false],
    ["a view needing more than the comfort width keeps it", row(1360), 700, 560, 316, false],
    ["a set width narrower than the room stays as set", row(1920), 700, 400, 400, false],
    ["a set width below the minimum beside is shown at that minimum", row(1920), 420, 120, 300, false],
    ["no room beside the view: the canvas lies over it at its set width", row(1100), 700, 560, 560, true],
    ["an overlay is never wider than the row", 500, 420, 900, 500, true],
    ["exactly the view's minimum plus the canvas's fits beside", 1000, 700, 560, 300, false],
    ["one pixel less lies over", 999, 700, 560, 560, true],
    ["a row not measured yet lies over with nothing to show", 0, 420, 560, 0, true],
  ] as const)("%s", (_label, rowWidth, viewMinWidth, preferredWidth, width, overlay) => {
    expect(shownCanvasWidth({ rowWidth, viewMinWidth, preferredWidth })).toEqual({ width, overlay });
  });

  it("leaves the view at least its minimum whenever the canvas is beside it", () => {
    for (let rowWidth = 0; rowWidth <= 1700; rowWidth += 7) {
      for (const viewMinWidth of [360, 420, 520, 700]) {
        for (const preferredWidth of [320, 560, 900]) {
          const fit = shownCanvasWidth({ rowWidth, viewMinWidth, preferredWidth });
          if (!fit.overlay) expect(rowWidth - fit.width).toBeGreaterThanOrEqual(viewMinWidth);
          expect(fit.width).toBeLessThanOrEqual(Math.max(preferredWidth, 300));
        }
      }
    }
  });
});
