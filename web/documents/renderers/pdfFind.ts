/**
 * Find in a PDF page by page: telling from a page's text items whether it needs its text layer
 * for a search, and numbering one page's hits on from the pages searched before it.
 */
import type { SearchHit } from "../viewerTypes";

/** Whether any text item of a page contains the lower-cased needle (as a text-layer span would). */
export function pageTextHas(items: readonly unknown[], needle: string): boolean {
  return items.some((item) => typeof (item as { str?: unknown }).str === "string" && (item as { str: string }).str.toLowerCase().includes(needle));
}

/**
 * Gives the hits of one page (numbered from 0 by `searchHits`) their place in the whole search:
 * ids counted on from `running`, indexes on from `offset`; the marks are renamed to match.
 */
export function renumberPageHits(root: ParentNode, hits: SearchHit[], running: number, offset: number): { hits: SearchHit[]; matches: number } {
  let matches = 0;
  const out = hits.map((hit, i) => {
    const match = /^hit-(\d+)-(\d+)$/.exec(hit.id);
    const n = match ? Number(match[2]) : i;
    matches = Math.max(matches, n + 1);
    const id = `hit-${match ? match[1] : 0}-${running + n}`;
    const mark = root.querySelector(`mark.viewer-hit[data-hit-id="${hit.id}"]`);
    mark?.setAttribute("data-hit-id", id);
    mark?.setAttribute("data-hit-index", String(offset + i));
    return { ...hit, id, index: offset + i };
  });
  return { hits: out, matches };
}
