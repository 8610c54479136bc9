/**
 * Rendering only the rows near the viewport of a scrolling element. `useVisibleRange`
 * follows the element's scroll position and size; `VirtualRows` draws a plain list of
 * fixed-height rows with spacers above and below the drawn slice.
 */
import type { ComponentChildren, RefObject } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { keepsDrawnRows, keepsDrawnStretch, visibleRange, type VisibleRange } from "./virtualRows";

export function useVisibleRange(
  scroller: RefObject<HTMLElement>,
  count: number,
  rowHeight: number,
  overscan = 12,
): VisibleRange {
  // Rows beyond the view are drawn from the first scroll on: the first frame draws only what it shows.
  const [view, setView] = useState({ scrollTop: 0, viewport: 800, overscan: 0 });
  const latest = useRef({ count, rowHeight, overscan });
  latest.current = { count, rowHeight, overscan };
  useEffect(() => {
    const el = scroller.current;
    if (!el) return;
    let frame = 0;
    // Rows already drawn that hold the view stay as they are: the first measure after the
    // paint then adds no second render when the view is a little shorter than guessed.
    let scrolled = false;
    const measure = () => {
      frame = 0;
      setView((old) => {
        const next = { scrollTop: el.scrollTop, viewport: el.clientHeight || old.viewport, overscan: scrolled ? latest.current.overscan : old.overscan };
        if (old.scrollTop === next.scrollTop && old.viewport === next.viewport && old.overscan === next.overscan) return old;
        const rows = { rowHeight: latest.current.rowHeight, count: latest.current.count };
        return keepsDrawnRows(visibleRange({ ...old, ...rows }), visibleRange({ ...next, ...rows }), latest.current.overscan) ? old : next;
      });
    };
    const schedule = () => {
      if (!frame) frame = requestAnimationFrame(measure);
    };
    const onScroll = () => {
      scrolled = true;
      schedule();
    };
    measure();
    el.addEventListener("scroll", onScroll, { passive: true });
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(schedule) : null;
    observer?.observe(el);
    return () => {
      if (frame) cancelAnimationFrame(frame);
      el.removeEventListener("scroll", onScroll);
      observer?.disconnect();
    };
  }, [scroller.current]);
  return visibleRange({ ...view, rowHeight, count });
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

/** The nearest ancestor that scrolls vertically, or the document's scrolling element. */
export function scrollParentOf(el: HTMLElement): HTMLElement {
  for (let node = el.parentElement; node; node = node.parentElement) {
    if (/(auto|scroll|overlay)/.test(getComputedStyle(node).overflowY)) return node;
  }
  return (document.scrollingElement as HTMLElement | null) ?? document.documentElement;
}

/** The scroller's visible stretch measured from the top of `el`: `top` is how far `el` starts above it (negative: below). */
export function visibleStretch(el: HTMLElement, scroller: HTMLElement): { top: number; bottom: number } {
  const isPage = scroller === document.scrollingElement || scroller === document.documentElement;
  const viewTop = isPage ? 0 : scroller.getBoundingClientRect().top + scroller.clientTop;
  const height = isPage ? window.innerHeight : scroller.clientHeight;
  const top = viewTop - el.getBoundingClientRect().top;
  return { top, bottom: top + height };
}

/**
 * The part of `el` inside its scrolling ancestor's view, followed through scrolling and
 * resizing: for content that scrolls with the page rather than in a box of its own. Until
 * measured, just after the element is first painted, it is the window's height from the
 * element's top, which covers what an unscrolled page shows; measuring after the paint keeps
 * the first frame to one layout.
 */
export function useScrollWindow(el: RefObject<HTMLElement>): { top: number; bottom: number; scroller: () => HTMLElement | null } {
  const [view, setView] = useState(() => ({ top: 0, bottom: typeof window === "undefined" ? 800 : window.innerHeight }));
  const watched = useRef<{ node: HTMLElement; scroller: HTMLElement; stop: () => void } | null>(null);
  const measure = () => {
    const current = watched.current;
    if (!current) return;
    const next = visibleStretch(current.node, current.scroller);
    // Rows drawn for a stretch that still holds the view stay: the first measure, which finds the
    // content lower and the view shorter than the window-high guess, then adds no render.
    setView((old) =>
      (Math.abs(old.top - next.top) < 1 && Math.abs(old.bottom - next.bottom) < 1) || keepsDrawnStretch(old, next, next.bottom - next.top) ? old : next,
    );
  };
  // After every render: the element may have appeared or been replaced.
  useEffect(() => {
    const node = el.current;
    if (watched.current?.node === node) return;
    watched.current?.stop();
    watched.current = node ? watch(node, measure) : null;
    measure();
  });
  useEffect(
    () => () => {
      watched.current?.stop();
      watched.current = null;
    },
    [],
  );
  return { ...view, scroller: () => watched.current?.scroller ?? null };
}

function watch(node: HTMLElement, measure: () => void): { node: HTMLElement; scroller: HTMLElement; stop: () => void } {
  const scroller = scrollParentOf(node);
  const isPage = scroller === document.scrollingElement || scroller === document.documentElement;
  const target: HTMLElement | Window = isPage ? window : scroller;
  let frame = 0;
  const schedule = () => {
    if (!frame)
      frame = requestAnimationFrame(() => {
        frame = 0;
        measure();
      });
  };
  target.addEventListener("scroll", schedule, { passive: true });
  window.addEventListener("resize", schedule);
  const observer = typeof ResizeObserver === "function" ? new ResizeObserver(schedule) : null;
  observer?.observe(scroller);
  // The element's own size changes with what it holds, and may move what follows it.
  observer?.observe(node);
  const stop = () => {
    if (frame) cancelAnimationFrame(frame);
    target.removeEventListener("scroll", schedule);
    window.removeEventListener("resize", schedule);
    observer?.disconnect();
  };
  return { node, scroller, stop };
}
