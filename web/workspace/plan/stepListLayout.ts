/**
 * Where the List mode's groups and rows sit, and which of them are near the visible part of
 * the page. Every group head and every row has one fixed height, so the whole list's geometry
 * follows from the number of rows per group and only the groups and rows in view are drawn.
 */

/** Heights in CSS pixels; the stylesheet gives the head and the rows the same. */
export const STEP_ROW_HEIGHT = 40;
export const STEP_HEAD_HEIGHT = 42;
export const STEP_GROUP_GAP = 18;
/** The card around a group's rows has a one-pixel border above and below. */
const CARD_BORDERS = 2;

export interface GroupBox {
  /** Top of the group (its head) from the top of the list. */
  top: number;
  /** Top of the group's first row from the top of the list. */
  rowsTop: number;
  /** The head and the card with all rows. */
  height: number;
  /** Rows in the group. */
  count: number;
  /** Position of the group's first row among all rows of the list. */
  start: number;
}

export interface StepListLayout {
  boxes: GroupBox[];
  /** Height of the whole list. */
  height: number;
  /** Rows in the list. */
  rows: number;
}

export function stepListLayout(counts: readonly number[]): StepListLayout {
  const boxes: GroupBox[] = [];
  let top = 0;
  let start = 0;
  for (const count of counts) {
    const height = STEP_HEAD_HEIGHT + CARD_BORDERS + count * STEP_ROW_HEIGHT;
    boxes.push({ top, rowsTop: top + STEP_HEAD_HEIGHT + CARD_BORDERS / 2, height, count, start });
    top += height + STEP_GROUP_GAP;
    start += count;
  }
  return { boxes, height: boxes.length === 0 ? 0 : top - STEP_GROUP_GAP, rows: start };
}

/** The group and the row within it of the list's row `index`, or null outside the list. */
export function locateRow(layout: StepListLayout, index: number): { group: number; row: number } | null {
  if (!Number.isInteger(index) || index < 0 || index >= layout.rows) return null;
  let low = 0;
  let high = layout.boxes.length - 1;
  while (low < high) {
    const mid = (low + high + 1) >> 1;
    if (layout.boxes[mid]!.start <= index) low = mid;
    else high = mid - 1;
  }
  return { group: low, row: index - layout.boxes[low]!.start };
}

export interface GroupSlice {
  group: number;
  /** Rows to draw, ascending positions within the group. */
  rows: number[];
}

/**
 * The groups and rows that meet the stretch from `top` to `bottom` (pixels from the top of the
 * list) widened by `overscan` on both sides, plus the row `pinned` (a position among all rows)
 * wherever it is: a row that holds the focus stays in the page.
 */
export function visibleSlices(layout: StepListLayout, top: number, bottom: number, overscan: number, pinned: number | null = null): GroupSlice[] {
  const from = top - overscan;
  const to = Math.max(top, bottom) + overscan;
  const pin = pinned === null ? null : locateRow(layout, pinned);
  const slices: GroupSlice[] = [];
  layout.boxes.forEach((box, group) => {
    const rows: number[] = [];
    if (box.top < to && box.top + box.height > from && box.count > 0) {
      const first = Math.max(0, Math.floor((from - box.rowsTop) / STEP_ROW_HEIGHT));
      const last = Math.min(box.count, Math.ceil((to - box.rowsTop) / STEP_ROW_HEIGHT));
      for (let row = first; row < last; row++) rows.push(row);
    }
    const pinnedHere = pin !== null && pin.group === group;
    if (pinnedHere && !rows.includes(pin.row)) {
      rows.push(pin.row);
      rows.sort((a, b) => a - b);
    }
    if (rows.length > 0 || (box.top < to && box.top + box.height > from)) slices.push({ group, rows });
  });
  return slices;
}

/** The scroll position that shows the row at `rowTop` (from the scroller's top) below a sticky head of `headHeight`, moving least. */
export function scrollToShowRow(rowTop: number, scrollTop: number, viewport: number, headHeight: number): number {
  const rowBottom = rowTop + STEP_ROW_HEIGHT;
  if (rowTop < scrollTop + headHeight) return Math.max(0, rowTop - headHeight);
  if (rowBottom > scrollTop + viewport) return rowBottom - viewport;
  return scrollTop;
}
