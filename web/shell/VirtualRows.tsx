/**
 * Rendering only the rows near the viewport of a scrolling element. `useVisibleRange`
 * follows the element's scroll position and size; `VirtualRows` draws a plain list of
 * fixed-height rows with spacers above and below the drawn slice.
 */
import type { ComponentChildren, RefObject } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { visibleRange, type VisibleRange } from "./virtualRows";

export function useVisibleRange(
  scroller: RefObject<HTMLElement>,
  count: number,
  rowHeight: number,
  overscan = 12,
): VisibleRange {
  const [view, setView] = useState({ scrollTop: 0, viewport: 800 });
  useEffect(() => {
    const el = scroller.current;
    if (!el) return;
    let frame = 0;
    const measure = () => {
      frame = 0;
      setView((old) =>
        old.scrollTop === el.scrollTop && old.viewport === el.clientHeight ? old : { scrollTop: el.scrollTop, viewport: el.clientHeight || old.viewport },
      );
    };
    const schedule = () => {
      if (!frame) frame = requestAnimationFrame(measure);
    };
    measure();
    el.addEventListener("scroll", schedule, { passive: true });
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(schedule) : null;
    observer?.observe(el);
    return () => {
      if (frame) cancelAnimationFrame(frame);
      el.removeEventListener("scroll", schedule);
      observer?.disconnect();
    };
  }, [scroller.current]);
  return visibleRange({ ...view, rowHeight, count, overscan });
}

export interface VirtualRowsProps {
  count: number;
  rowHeight: number;
  overscan?: number;
  class?: string;
  renderRow: (index: number) => ComponentChildren;
}

export function VirtualRows({ count, rowHeight, overscan, class: className, renderRow }: VirtualRowsProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const { first, last, offsetTop } = useVisibleRange(scroller, count, rowHeight, overscan);
  const rows: ComponentChildren[] = [];
  for (let i = first; i < last; i++) rows.push(renderRow(i));
  return (
    <div ref={scroller} class={className} style={{ overflow: "auto" }}>
      <div style={{ height: `${count * rowHeight}px`, position: "relative" }}>
        <div style={{ transform: `translateY(${offsetTop}px)` }}>{rows}</div>
      </div>
    </div>
  );
}
