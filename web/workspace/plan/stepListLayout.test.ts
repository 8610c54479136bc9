import { describe, expect, it } from "vitest";
import { locateRow, scrollToShowRow, STEP_GROUP_GAP, STEP_HEAD_HEIGHT, STEP_ROW_HEIGHT, stepListLayout, visibleSlices } from "./stepListLayout";

const ROW = STEP_ROW_HEIGHT;

describe("stepListLayout", () => {
  it("stacks the groups with their heads, cards and gaps, and numbers rows across groups", () => {
    const layout = stepListLayout([3, 1, 2]);
    const first = STEP_HEAD_HEIGHT + 2 + 3 * ROW;
    expect(layout.boxes.map((b) => [b.top, b.start, b.count])).toEqual([
      [0, 0, 3],
      [first + STEP_GROUP_GAP, 3, 1],
      [first + STEP_GROUP_GAP + STEP_HEAD_HEIGHT + 2 + ROW + STEP_GROUP_GAP, 4, 2],
    ]);
    expect(layout.boxes[0]!.rowsTop).toBe(STEP_HEAD_HEIGHT + 1);
    expect(layout.height).toBe(layout.boxes[2]!.top + layout.boxes[2]!.height);
    expect(layout.rows).toBe(6);
    expect(stepListLayout([])).toEqual({ boxes: [], height: 0, rows: 0 });
  });

  it.each([
    [0, { group: 0, row: 0 }],
    [2, { group: 0, row: 2 }],
    [3, { group: 2, row: 0 }],
    [5, { group: 3, row: 1 }],
    [7, { group: 3, row: 3 }],
    [8, null],
    [-1, null],
    [1.5, null],
  ])("row %s of groups of 3, 0, 1 and 4 rows is %j", (index, expected) => {
    expect(locateRow(stepListLayout([3, 0, 1, 4]), index)).toEqual(expected);
  });
});

describe("visibleSlices", () => {
  const rows = (slices: ReturnType<typeof visibleSlices>) => slices.map((s) => [s.group, s.rows.length ? [s.rows[0], s.rows[s.rows.length - 1]] : []]);

  it("draws only the heads and rows near the view, however long the list", () => {
    for (const count of [2_000, 200_000]) {
      const layout = stepListLayout([count]);
      const mid = layout.boxes[0]!.rowsTop + (count / 2) * ROW;
      const slices = visibleSlices(layout, mid, mid + 800, 400);
      expect(rows(slices)).toEqual([[0, [count / 2 - 10, count / 2 + 29]]]);
    }
  });

  it("spans the groups the view meets and skips the rest", () => {
    const layout = stepListLayout([100, 5, 100, 100]);
    const top = layout.boxes[1]!.top - 100;
    const slices = visibleSlices(layout, top, top + 500, 0);
    expect(slices.map((s) => s.group)).toEqual([0, 1, 2]);
    expect(slices[0]!.rows.at(-1)).toBe(99);
    expect(slices[1]!.rows).toEqual([0, 1, 2, 3, 4]);
    expect(slices[2]!.rows[0]).toBe(0);
  });

  it("keeps a pinned row drawn far from the view, in order, and only once", () => {
    const layout = stepListLayout([50, 50]);
    const far = visibleSlices(layout, 0, 400, 0, 95);
    expect(far.map((s) => s.group)).toEqual([0, 1]);
    expect(far[1]!.rows).toEqual([45]);
    const near = visibleSlices(layout, 0, 400, 0, 2);
    expect(near).toHaveLength(1);
    expect(near[0]!.rows.filter((r) => r === 2)).toHaveLength(1);
    expect(visibleSlices(layout, 0, 400, 0, 1_000)).toHaveLength(1);
  });

  it("draws nothing past the end of a list that shrank under the view", () => {
    expect(visibleSlices(stepListLayout([3]), 10_000, 10_800, 400)).toEqual([]);
  });
});

describe("scrollToShowRow", () => {
  it.each([
    ["already in view", 500, 400],
    ["above the view: just under the sticky head", 200, 200 - STEP_HEAD_HEIGHT],
    ["behind the sticky head", 410, 410 - STEP_HEAD_HEIGHT],
    ["below the view: its bottom at the view's bottom", 1_300, 1_300 + ROW - 800],
    ["at the very top", 10, 0],
  ])("%s", (_name, rowTop, expected) => {
    expect(scrollToShowRow(rowTop, 400, 800, STEP_HEAD_HEIGHT)).toBe(expected);
  });
});
