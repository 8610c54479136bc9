/**
 * The cards of one board column, drawn only near the column's visible part: every card has the
 * same height (its text shows at most two lines, the whole text is its tooltip), so a column of
 * thousands of next steps costs as much to open and scroll as one of a few dozen.
 */
import type { ComponentChildren } from "preact";
import { useRef } from "preact/hooks";
import { useVisibleRange } from "../../shell/VirtualRows";

/** Height of a board card and the gap under it, in CSS pixels (the stylesheet uses the same). */
export const BOARD_CARD_HEIGHT = 56;
export const BOARD_CARD_GAP = 6;

export function BoardColumnBody<T>({ items, renderCard, empty }: { items: readonly T[]; renderCard: (item: T) => ComponentChildren; empty: string }) {
  const scroller = useRef<HTMLDivElement>(null);
  const slot = BOARD_CARD_HEIGHT + BOARD_CARD_GAP;
  const { first, last, offsetTop } = useVisibleRange(scroller, items.length, slot, 6);
  if (items.length === 0) {
    return (
      <div ref={scroller} class="pl3-col__body">
        <div class="pl3-col__empty">{empty}</div>
      </div>
    );
  }
  return (
    <div ref={scroller} class="pl3-col__body">
      <div class="pl3-col__cards" style={{ height: `${items.length * slot - BOARD_CARD_GAP}px` }}>
        <div class="pl3-col__slice" style={{ transform: `translateY(${offsetTop}px)` }}>
          {items.slice(first, last).map(renderCard)}
        </div>
      </div>
    </div>
  );
}
