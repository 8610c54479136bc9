/** Which rows of a long list to build: the rows in view plus a margin on each side. */

export interface RangeInput {
  scrollTop: number;
  viewport: number;
  rowHeight: number;
  count: number;
  overscan: number;
}

export interface RowRange {
  /** First row to build (inclusive). */
  first: number;
  /** Row after the last one to build (exclusive); equal to `first` when nothing is built. */
  last: number;
  /** Height above the first built row, in pixels. */
  offsetTop: number;
}

export function visibleRange({ scrollTop, viewport, rowHeight, count, overscan }: RangeInput): RowRange {
  if (count <= 0 || rowHeight <= 0) return { first: 0, last: 0, offsetTop: 0 };
  const top = Math.max(0, Number.isFinite(scrollTop) ? scrollTop : 0);
  const height = Math.max(0, Number.isFinite(viewport) ? viewport : 0);
  const firstVisible = Math.min(count - 1, Math.floor(top / rowHeight));
  const lastVisible = Math.min(count, Math.ceil((top + height) / rowHeight));
  const first = Math.max(0, firstVisible - overscan);
  const last = Math.min(count, Math.max(lastVisible, firstVisible + 1) + overscan);
  return { first, last, offsetTop: first * rowHeight };
}
