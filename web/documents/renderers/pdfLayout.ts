/**
 * Where the pages of a PDF view sit, worked out from their sizes instead of read back from the
 * page: page boxes at a zoom, the top of every box in the column, the page being read at a
 * scroll offset, and the offset that shows that same spot again once the sizes changed.
 */

export interface PageSize {
  width: number;
  height: number;
}

/** Where the reading is: the page at the top of the view and how far into it (0 … 1). */
export interface ReadingPosition {
  index: number;
  into: number;
}

/** A page's box at `zoom`, from its size at zoom 1, in whole CSS pixels (rounded down). */
export function pageBoxSize(base: PageSize, zoom: number): PageSize {
  return { width: Math.floor(base.width * zoom), height: Math.floor(base.height * zoom) };
}

/** The top of each page box in a column that starts at `start` and puts `gap` between boxes. */
export function pageTops(heights: readonly number[], gap: number, start: number): number[] {
  const tops: number[] = [];
  let top = start;
  for (const height of heights) {
    tops.push(top);
    top += height + gap;
  }
  return tops;
}

/**
 * The page whose box reaches past `offset` first (a gap counts with the page after it), and how
 * far into that page `offset` lies; none for an empty document.
 */
export function readingPositionAt(offset: number, tops: readonly number[], heights: readonly number[]): ReadingPosition | null {
  if (tops.length === 0) return null;
  let low = 0;
  let high = tops.length - 1;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (tops[middle]! + heights[middle]! > offset) high = middle;
    else low = middle + 1;
  }
  const height = heights[low]!;
  const into = height > 0 ? (offset - tops[low]!) / height : 0;
  return { index: low, into: Math.min(1, Math.max(0, into)) };
}

/** The offset that puts the same spot of the same page at the top again. */
export function offsetOf(position: ReadingPosition, tops: readonly number[], heights: readonly number[]): number {
  const index = Math.min(Math.max(0, position.index), tops.length - 1);
  if (index < 0) return 0;
  return tops[index]! + position.into * heights[index]!;
}
