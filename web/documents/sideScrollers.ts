/**
 * Tables and code blocks of a rendered document that are wider than they show scroll on their
 * own: such a block takes the focus (it becomes a Tab stop) so the arrow keys can scroll it.
 * A block that fits is no Tab stop. Widths change with the canvas and the zoom, so the marks
 * follow the document's size.
 */

/** Blocks that scroll inside a document (see viewer.css). */
const ScrollingBlocks = "table, pre, .viewer-grid-viewport";
/** Marks the blocks this module made focusable, so a block that fits again loses only what it gave. */
const MarkAttribute = "data-side-scroll";
/** A document with more blocks than this is marked no further: a long file must not stall a resize. */
const MAX_BLOCKS = 2000;

function overflows(el: HTMLElement): boolean {
  return el.scrollWidth > el.clientWidth + 1 || el.scrollHeight > el.clientHeight + 1;
}

/** Makes every scrolling block under `root` focusable and every one that fits not. */
export function markSideScrollers(root: HTMLElement): void {
  const blocks = [...root.querySelectorAll<HTMLElement>(ScrollingBlocks)].slice(0, MAX_BLOCKS);
  // Every size is read before any mark is written, so a write never makes the next read lay out again.
  const overflowing = blocks.map(overflows);
  for (let i = 0; i < blocks.length; i++) {
    const el = blocks[i]!;
    const marked = el.hasAttribute(MarkAttribute);
    if (overflowing[i]) {
      if (!marked && !el.hasAttribute("tabindex")) {
        el.tabIndex = 0;
        el.setAttribute(MarkAttribute, "");
      }
    } else if (marked) {
      el.removeAttribute("tabindex");
      el.removeAttribute(MarkAttribute);
    }
  }
}

/**
 * Keeps the marks of `root` current while its size changes (the canvas resized, the tab shown);
 * the returned `refresh` re-marks after a change of the content's own size (zoom), `stop` ends it.
 */
export function watchSideScrollers(root: HTMLElement): { refresh: () => void; stop: () => void } {
  let frame = 0;
  const refresh = () => {
    if (typeof requestAnimationFrame === "undefined") return markSideScrollers(root);
    cancelAnimationFrame(frame);
    frame = requestAnimationFrame(() => markSideScrollers(root));
  };
  const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(refresh);
  observer?.observe(root);
  return {
    refresh,
    stop: () => {
      observer?.disconnect();
      if (typeof cancelAnimationFrame !== "undefined") cancelAnimationFrame(frame);
    },
  };
}
