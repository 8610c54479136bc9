/**
 * Which rows of a long, fixed-height list are near the viewport. Long tables render only
 * this slice plus spacers, so their DOM size does not grow with the number of rows.
 */

export interface VisibleRangeInput {
  scrollTop: number;
  /** Height of the visible area in pixels. */
  viewport: number;
  rowHeight: number;
  count: number;
  /** Extra rows drawn above and below the visible ones. */
  overscan: number;
}

export interface VisibleRange {
  /** First row to draw (inclusive). */
  first: number;
  /** Row after the last one to draw (exclusive); equal to `first` when nothing is drawn. */
  last: number;
  /** Offset of the first drawn row from the top of the list. */
  offsetTop: number;
}

export function visibleRange({ scrollTop, viewport, rowHeight, count, overscan }: VisibleRangeInput): VisibleRange {
  if (count <= 0 || rowHeight <= 0) return { first: 0, last: 0, offsetTop: 0 };
  const top = Math.max(0, Number.isFinite(scrollTop) ? scrollTop : 0);
  const height = Math.max(0, Number.isFinite(viewport) ? viewport : 0);
  const firstVisible = Math.min(count - 1, Math.floor(top / rowHeight));
  const lastVisible = Math.min(count, Math.ceil((top + height) / rowHeight));
  const first = Math.max(0, firstVisible - overscan);
  const last = Math.min(count, Math.max(lastVisible, firstVisible + 1) + overscan);
  return { first, last, offsetTop: first * rowHeight };
}

/** The scroll position that shows row `index` with the least movement (nearest alignment). */
export function scrollTopToReveal(index: number, rowHeight: number, scrollTop: number, viewport: number, headerHeight = 0): number {
  const rowTop = index * rowHeight;
  const rowBottom = rowTop + rowHeight;
  const visibleHeight = Math.max(rowHeight, viewport - headerHeight);
  if (rowTop < scrollTop) return rowTop;
  if (rowBottom > scrollTop + visibleHeight) return rowBottom - visibleHeight;
  return scrollTop;
}

/**
 * Whether the rows already drawn can stay: they hold every row `needed` asks for, and at most
 * two overscans more. A first measure that finds the view a little shorter than guessed, or a
 * scroll of a row or two, then costs no render.
 */
export function keepsDrawnRows(drawn: VisibleRange, needed: VisibleRange, overscan: number): boolean {
  if (needed.last <= needed.first) return drawn.last <= drawn.first;
  return drawn.first <= needed.first && drawn.last >= needed.last && drawn.last - drawn.first <= needed.last - needed.first + 2 * Math.max(0, overscan);
}

/**
 * The same for content that scrolls with its page: whether rows drawn for the stretch `drawn`
 * (measured from the top of the content, as `visibleStretch` gives it) can stay for the stretch
 * `needed`. They can while `drawn` holds `needed` and is at most `slack` pixels longer; content
 * starts at 0, so what lies above it counts for nothing.
 */
export function keepsDrawnStretch(drawn: { top: number; bottom: number }, needed: { top: number; bottom: number }, slack: number): boolean {
  const drawnTop = Math.max(0, drawn.top);
  const neededTop = Math.max(0, needed.top);
  const neededSpan = Math.max(0, needed.bottom - neededTop);
  return drawnTop <= neededTop && drawn.bottom >= needed.bottom && Math.max(0, drawn.bottom - drawnTop) <= neededSpan + Math.max(0, slack);
}
