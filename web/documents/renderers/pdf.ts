/**
 * PDF documents with pdf.js. Every page gets its box and a text layer, but only pages near the
 * visible area get a canvas, drawn at the device pixel ratio up to a pixel cap; canvases that
 * scroll far away are released, and pages are drawn one at a time. The page being read is drawn
 * first, on its own; the outline, the other pages and the background text-layer build follow it,
 * and that build waits while a find runs.
 *
 * A zoom change keeps every box and text layer: the boxes take their new sizes from the page
 * sizes already known (no layout is read per page), the reading position is worked out from those
 * sizes, the drawing in progress is cancelled, and only pages near the view are drawn again,
 * the read page first; a text layer follows the zoom through its scale factor once it comes near.
 * Until then a page shows its earlier drawing stretched to its new size.
 */
import type { PDFDocumentProxy, PDFPageProxy, RenderTask } from "pdfjs-dist";
import type { TextContent } from "pdfjs-dist/types/src/display/api";
import { activateHit, clearHits, flattenOutline, searchHits, visibleText } from "../searchHits";
import { clampZoom, type DocumentHandle, type MountOptions, type OutlineEntry, type SearchHit } from "../viewerTypes";
import { buildPdfOutline, type PdfOutlineItem } from "./pdfOutline";
import { pageTextHas, renumberPageHits } from "./pdfFind";
import { offsetOf, pageBoxSize, pageTops, readingPositionAt, type PageSize, type ReadingPosition } from "./pdfLayout";
import { pdfjs } from "./pdfjs";
import { isPdfWorkerWarmup } from "./pdfWarmup";

/** Most pixels one page canvas may hold (4096 × 4096). */
export const MAX_CANVAS_PIXELS = 16_777_216;
/** Pages whose text a search asks for ahead of the page it is reading. */
const SEARCH_AHEAD = 24;
/** Pages whose text the background text-layer build asks for ahead of the page it lays out. */
const TEXT_AHEAD = 8;
/** How far beyond the visible area pages keep (or get) a canvas, as a share of its height. */
const NEAR_MARGIN = "150% 0px";

/** The factor a page of this CSS size is drawn at: the pixel ratio, lowered to stay under the cap. */
export function canvasScale(cssWidth: number, cssHeight: number, pixelRatio: number, maxPixels = MAX_CANVAS_PIXELS): number {
  const ratio = pixelRatio > 0 && Number.isFinite(pixelRatio) ? pixelRatio : 1;
  const area = cssWidth * cssHeight;
  if (area <= 0) return ratio;
  return Math.min(ratio, Math.sqrt(maxPixels / area));
}

export function pdfPageOf(node: Text): number | undefined {
  const holder = node.parentElement?.closest("[data-page]");
  const page = Number(holder?.getAttribute("data-page"));
  return Number.isInteger(page) && page > 0 ? page : undefined;
}

interface PageSlot {
  number: number;
  box: HTMLDivElement;
  /** The drawing shown in the page, and the zoom it was drawn at. */
  canvas: HTMLCanvasElement | null;
  canvasZoom: number | null;
  /** The drawing in progress. */
  task: RenderTask | null;
  /** The page's size at zoom 1: the first page's until the page itself is read. */
  base: PageSize;
  width: number;
  height: number;
  /** The page's text layer, built once: in page order, or sooner for a search. */
  text: Promise<void> | null;
  /** The text layer once it is in the page, and the zoom its scale factor says. */
  layer: HTMLDivElement | null;
  layerZoom: number;
  /** Within the near margin of the visible area: the page wants a canvas. */
  near: boolean;
  /** Its drawing could not start (no page, no 2D context); it is tried again at the next zoom. */
  failed: boolean;
}

function pageBox(number: number, width: number, height: number): HTMLDivElement {
  const box = document.createElement("div");
  box.className = "viewer-pdf-page";
  box.setAttribute("data-page", String(number));
  box.style.width = `${width}px`;
  box.style.height = `${height}px`;
  return box;
}

export async function mountPdf(options: MountOptions): Promise<DocumentHandle> {
  options.onStatus("Parsing PDF…");
  // A worker started while the bytes were read is this document's own, and goes with it.
  const warmup = isPdfWorkerWarmup(options.warmup) ? options.warmup : null;
  const worker = warmup ? await warmup.worker : null;
  // The library takes over the buffer it is given; the caller keeps its own.
  const loadingTask = pdfjs.getDocument({ data: new Uint8Array(options.bytes.slice(0)), ...(worker ? { worker } : {}) });
  const closeDocument = (proxy: { destroy(): Promise<void> }) => {
    void proxy.destroy().catch(() => undefined).finally(() => warmup?.dispose());
  };
  let doc: PDFDocumentProxy;
  try {
    doc = await loadingTask.promise;
  } catch (failure) {
    closeDocument(loadingTask);
    throw failure;
  }
  const pageCount = doc.numPages;
  const capabilities = { pages: true, zoom: true, raw: false, outline: false, search: true };
  const outline: OutlineEntry[] = [];
  // The outline is read once the first page is drawn: a long one costs the worker a round trip
  // per entry, which would otherwise queue ahead of that page's drawing.
  let outlineAsked = false;
  let outlineEnded!: () => void;
  const outlineRead = new Promise<void>((resolve) => (outlineEnded = resolve));
  const readOutline = async () => {
    if (outlineAsked) return;
    outlineAsked = true;
    const entries: OutlineEntry[] = [];
    // A find started as the document opens has the worker first: the outline's requests wait
    // while it runs, a batch at a time.
    const findEnded = async () => {
      while (findRunning && !destroyed) await findRunning;
    };
    try {
      await findEnded();
      const items = destroyed ? null : ((await doc.getOutline()) as PdfOutlineItem[] | null);
      if (items && items.length > 0 && !destroyed) await buildPdfOutline(doc as never, items, 0, entries, { beforeBatch: findEnded });
    } catch {
      /* a document with a broken outline still shows, without it */
    }
    if (!destroyed) {
      outline.push(...entries);
      capabilities.outline = outline.length > 0;
    }
    outlineEnded();
  };

  const view = document.createElement("div");
  view.className = "viewer-pdf";
  options.container.replaceChildren(view);

  let zoom = clampZoom(options.zoom || 1);
  /** Counts zoom changes: a drawing started at an earlier zoom is not shown. */
  let pass = 0;
  let destroyed = false;
  /** The page read when the zoom last changed: pages near it are drawn first. */
  let focusIndex = 0;
  let slots: PageSlot[] = [];
  let observer: IntersectionObserver | null = null;
  let searches = 0;
  /** Settles when the running find ends; the background text-layer build waits for it. */
  let findRunning: Promise<void> | null = null;
  const pageCache = new Map<number, Promise<PDFPageProxy>>();
  const getPage = (n: number) => {
    let page = pageCache.get(n);
    if (!page) {
      page = doc.getPage(n);
      pageCache.set(n, page);
      page.catch(() => pageCache.delete(n));
    }
    return page;
  };
  /**
   * Text of pages asked for but not yet made into their text layer: find reads it to tell whether
   * a page can hold a match, and the page's text layer is then built from it without asking again.
   */
  const pendingText = new Map<number, Promise<TextContent>>();
  const textContentOf = (n: number): Promise<TextContent> => {
    let content = pendingText.get(n);
    if (!content) {
      content = getPage(n).then((page) => page.getTextContent());
      pendingText.set(n, content);
      content.catch(() => pendingText.delete(n));
    }
    return content;
  };
  const pixelRatio = () => (typeof window !== "undefined" && window.devicePixelRatio) || 1;

  /** A zero-sized canvas gives its pixel memory back at once. */
  const dropCanvas = (canvas: HTMLCanvasElement) => {
    canvas.width = 0;
    canvas.height = 0;
    canvas.remove();
  };

  /** A text layer's scale factor follows the zoom. */
  const fitLayer = (slot: PageSlot) => {
    if (!slot.layer || slot.layerZoom === zoom) return;
    slot.layer.style.setProperty("--scale-factor", String(zoom));
    slot.layer.style.setProperty("--total-scale-factor", String(zoom));
    slot.layerZoom = zoom;
  };

  const release = (slot: PageSlot) => {
    try {
      slot.task?.cancel();
    } catch {
      /* already finished */
    }
    slot.task = null;
    slot.box.removeAttribute("data-drawn");
    if (slot.canvas) dropCanvas(slot.canvas);
    slot.canvas = null;
    slot.canvasZoom = null;
  };

  const draw = async (slot: PageSlot, myPass: number) => {
    const stale = () => destroyed || myPass !== pass;
    let page: PDFPageProxy;
    try {
      page = await getPage(slot.number);
    } catch {
      slot.failed = true;
      return;
    }
    if (stale() || slot.canvasZoom === zoom || slot.task || !slot.near) return;
    const viewport = page.getViewport({ scale: zoom });
    const cssWidth = Math.floor(viewport.width);
    const cssHeight = Math.floor(viewport.height);
    const scale = canvasScale(cssWidth, cssHeight, pixelRatio());
    const canvas = document.createElement("canvas");
    canvas.className = "viewer-pdf-canvas";
    canvas.width = Math.max(1, Math.floor(viewport.width * scale));
    canvas.height = Math.max(1, Math.floor(viewport.height * scale));
    canvas.style.width = `${cssWidth}px`;
    canvas.style.height = `${cssHeight}px`;
    const context = canvas.getContext("2d");
    if (!context) {
      slot.failed = true;
      return;
    }
    // The canvas joins the page once drawn: drawn outside the page, its many partial drawings
    // cost no frames (each would be composited with everything else on screen).
    const task = page.render({
      canvasContext: context,
      viewport,
      transform: scale !== 1 ? [scale, 0, 0, scale, 0, 0] : undefined,
    });
    slot.task = task;
    let drawn = false;
    try {
      await task.promise;
      drawn = true;
    } catch {
      // Cancelled (the task is no longer the page's) or failed: the page keeps what it showed,
      // and a failed page is not tried again at this zoom.
      if (slot.task === task && !stale()) slot.failed = true;
    }
    const current = slot.task === task && !stale();
    if (slot.task === task) slot.task = null;
    if (!drawn || !current) {
      dropCanvas(canvas);
      return;
    }
    if (slot.canvas) dropCanvas(slot.canvas);
    slot.canvas = canvas;
    slot.canvasZoom = zoom;
    slot.box.prepend(canvas);
    slot.box.setAttribute("data-drawn", "true");
  };

  /**
   * Pages are drawn one at a time, the near page without a drawing at this zoom that is closest
   * to the read page next: a page scrolled past before its turn (a long jump, a fast scroll)
   * costs nothing, and the worker is never busy with pages nobody sees. Returns the drawing it
   * started, if any.
   */
  let drawing: Promise<void> | null = null;
  const drawNext = (): Promise<void> | undefined => {
    if (drawing || destroyed) return undefined;
    let next: PageSlot | undefined;
    for (const slot of slots) {
      if (!slot.near || slot.failed || slot.canvasZoom === zoom) continue;
      if (!next || Math.abs(slot.number - 1 - focusIndex) < Math.abs(next.number - 1 - focusIndex)) next = slot;
    }
    if (!next) return undefined;
    const current = draw(next, pass).finally(() => {
      drawing = null;
      drawNext();
    });
    drawing = current;
    return current;
  };

  const watch = () => {
    observer?.disconnect();
    const host = view.closest(".viewer-host");
    if (typeof IntersectionObserver === "undefined") {
      for (const slot of slots.slice(0, 3)) slot.near = true;
      drawNext();
      return;
    }
    const byBox = new Map(slots.map((slot) => [slot.box as Element, slot]));
    observer = new IntersectionObserver(
      (entries) => {
        if (destroyed) return;
        for (const entry of entries) {
          const slot = byBox.get(entry.target);
          if (!slot) continue;
          slot.near = entry.isIntersecting;
          if (slot.near) fitLayer(slot);
          else release(slot);
        }
        drawNext();
      },
      { root: host, rootMargin: NEAR_MARGIN },
    );
    for (const slot of slots) observer.observe(slot.box);
  };

  /** Builds a page's text layer (once); a page that differs in size from the first gets its own box size. */
  const buildTextLayer = async (slot: PageSlot): Promise<void> => {
    const stale = () => destroyed;
    const page = await getPage(slot.number);
    if (stale()) return;
    const own = page.getViewport({ scale: 1 });
    if (own.width !== slot.base.width || own.height !== slot.base.height) {
      // This page differs from the first one: its box (and any canvas) follows its own size.
      slot.base = { width: own.width, height: own.height };
      sizeBox(slot);
      if (slot.canvas || slot.task) {
        release(slot);
        drawNext();
      }
    }
    const viewport = page.getViewport({ scale: zoom });
    const { width, height } = slot;
    const layer = document.createElement("div");
    layer.className = "textLayer viewer-pdf-text";
    layer.style.width = `${width}px`;
    layer.style.height = `${height}px`;
    layer.style.setProperty("--scale-factor", String(zoom));
    layer.style.setProperty("--total-scale-factor", String(zoom));
    try {
      const content = await textContentOf(slot.number);
      pendingText.delete(slot.number);
      if (stale()) return;
      const textLayer = new pdfjs.TextLayer({ textContentSource: content, container: layer, viewport });
      await textLayer.render();
    } catch {
      return;
    }
    if (stale()) return;
    slot.box.append(layer);
    // The zoom may have changed while the layer was built: its scale factor says the zoom now.
    slot.layer = layer;
    slot.layerZoom = viewport.scale;
    fitLayer(slot);
  };

  const textLayerOf = (slot: PageSlot): Promise<void> => {
    slot.text ??= buildTextLayer(slot);
    return slot.text;
  };

  const sizeBox = (slot: PageSlot) => {
    const { width, height } = pageBoxSize(slot.base, zoom);
    slot.width = width;
    slot.height = height;
    slot.box.style.width = `${width}px`;
    slot.box.style.height = `${height}px`;
  };

  const buildTextLayers = async () => {
    const stale = () => destroyed;
    for (let i = 0; i < slots.length; i++) {
      const slot = slots[i]!;
      // A find has the PDF worker and the page to itself while it runs.
      while (findRunning && !stale()) await findRunning;
      if (stale()) return;
      // The worker reads the next pages' text while this one's layer is laid out.
      for (let k = i + 1; k < Math.min(slots.length, i + TEXT_AHEAD); k++) if (slots[k]!.text === null) void textContentOf(slots[k]!.number).catch(() => undefined);
      options.onStatus(`Rendering page ${slot.number}/${pageCount}…`);
      try {
        await textLayerOf(slot);
      } catch (failure) {
        if (stale()) return;
        throw failure;
      }
      if (stale()) return;
      // One page per task: frames, input and a find get their turn between pages.
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
    if (!stale()) options.onStatus("");
  };

  /**
   * Find, page by page in order: a page whose text layer is not in yet and whose text has no
   * match is passed over without it; a page with one gets its layer at once (ahead of the
   * background build, which waits until the find ends) and its marks. Hits so far are reported
   * after every page that added some.
   */
  const searchPages = async (query: string, onProgress?: (hits: SearchHit[]) => void): Promise<SearchHit[]> => {
    const mySearch = ++searches;
    clearHits(view);
    const needle = query.trim().toLowerCase();
    if (needle === "") return [];
    // A newer search takes over the marks.
    const stale = () => destroyed || mySearch !== searches;
    let ended!: () => void;
    const running = new Promise<void>((resolve) => (ended = resolve));
    findRunning = running;
    const hits: SearchHit[] = [];
    let counted = 0;
    // The text of the next pages is asked for together, so the worker's replies overlap. A page
    // whose text cannot be read has no hits.
    const textItems = (n: number): Promise<readonly unknown[]> => textContentOf(n).then((content) => content.items, () => []);
    try {
      for (let i = 0; i < slots.length; i++) {
        const slot = slots[i]!;
        if (stale()) break;
        if (!slot.layer) {
          for (let k = i; k < Math.min(slots.length, i + SEARCH_AHEAD); k++) if (!slots[k]!.layer) void textItems(slots[k]!.number);
          const items = await textItems(slot.number);
          if (stale()) break;
          if (!pageTextHas(items, needle)) continue;
        }
        try {
          await textLayerOf(slot);
        } catch {
          continue;
        }
        if (stale()) break;
        const found = renumberPageHits(slot.box, searchHits(slot.box, query, { pageOf: pdfPageOf }), counted, hits.length);
        counted += found.matches;
        if (found.hits.length === 0) continue;
        hits.push(...found.hits);
        onProgress?.([...hits]);
      }
    } finally {
      if (findRunning === running) findRunning = null;
      ended();
    }
    return hits;
  };

  /**
   * Where the page boxes sit in the scroll area, from their sizes, the column's gap and the
   * column's start (read once, not per page); none before the view is in a scroll area.
   */
  const columnLayout = (): { host: Element; start: number; gap: number } | null => {
    const host = view.closest(".viewer-host");
    if (!host) return null;
    const style = getComputedStyle(view);
    const start = view.getBoundingClientRect().top - host.getBoundingClientRect().top + host.scrollTop + (parseFloat(style.paddingTop) || 0);
    return { host, start, gap: parseFloat(style.rowGap) || 0 };
  };

  const heights = () => slots.map((slot) => slot.height);

  /**
   * A new zoom: every box takes its size at it, the view scrolls so the page being read stays
   * where it was, and the pages near it are drawn again, that page first. Boxes and text layers
   * stay; the drawing in progress, made at the earlier zoom, is cancelled.
   */
  const applyZoom = (next: number) => {
    const column = columnLayout();
    const before: ReadingPosition | null = column ? readingPositionAt(column.host.scrollTop, pageTops(heights(), column.gap, column.start), heights()) : null;
    zoom = next;
    pass += 1;
    for (const slot of slots) {
      if (slot.task) {
        try {
          slot.task.cancel();
        } catch {
          /* already finished */
        }
        slot.task = null;
      }
      slot.failed = false;
      sizeBox(slot);
      // The earlier drawing fills the new box until the page is drawn again.
      if (slot.canvas) {
        slot.canvas.style.width = "100%";
        slot.canvas.style.height = "100%";
        slot.box.removeAttribute("data-drawn");
      }
      if (slot.near) fitLayer(slot);
    }
    if (column && before) {
      column.host.scrollTop = offsetOf(before, pageTops(heights(), column.gap, column.start), heights());
      focusIndex = before.index;
      const reading = slots[before.index];
      if (reading) reading.near = true;
    }
    drawNext();
  };

  /** Lays every page out at the first page's size; resolves once the first page can be seen. */
  const renderPass = async (): Promise<void> => {
    const first = await getPage(1);
    if (destroyed) return;
    const own = first.getViewport({ scale: 1 });
    const base = { width: own.width, height: own.height };
    const { width, height } = pageBoxSize(base, zoom);
    for (let n = 1; n <= pageCount; n++) {
      const box = pageBox(n, width, height);
      slots.push({
        number: n, box, canvas: null, canvasZoom: null, task: null, base, width, height,
        text: null, layer: null, layerZoom: zoom, near: false, failed: false,
      });
      view.append(box);
    }
    // The first page is drawn first on its own; the pages near it and the text layers follow
    // once it is drawn.
    if (slots[0]) slots[0].near = true;
    void Promise.resolve(drawNext()).then(() => {
      if (destroyed) return;
      void readOutline();
      watch();
      void buildTextLayers().catch(() => undefined);
    });
  };

  try {
    await renderPass();
  } catch (failure) {
    destroyed = true;
    closeDocument(doc);
    throw failure;
  }

  const gotoPage = async (page: number) => {
    const target = Math.min(pageCount, Math.max(1, Math.floor(page)));
    slots[target - 1]?.box.scrollIntoView?.({ block: "start", behavior: "smooth" });
  };

  return {
    backend: "pdf",
    format: "pdf",
    el: view,
    pageCount,
    capabilities,
    outlineRead,
    gotoPage,
    gotoSection(key) {
      // A section asked for as the document opens is found once the outline is in.
      void outlineRead.then(() => {
        const entry = flattenOutline(outline).find((e) => e.id === key || e.title === key);
        if (!destroyed && entry?.page !== undefined) void gotoPage(entry.page);
      });
    },
    search: searchPages,
    highlight(hitId) {
      // A page far from the view may still have its text laid out at an earlier zoom; a hit's
      // id names its page.
      const page = Number(/^hit-(\d+)-/.exec(hitId ?? "")?.[1]);
      const slot = slots[page - 1];
      if (slot) fitLayer(slot);
      activateHit(view, hitId);
    },
    async setZoom(next) {
      // The pages are laid out at the new size at once; the pages near the view are drawn behind.
      applyZoom(clampZoom(next));
    },
    getZoom: () => zoom,
    getOutline: () => outline,
    getVisibleText: () => visibleText(view),
    destroy() {
      destroyed = true;
      pass += 1;
      outlineEnded();
      observer?.disconnect();
      for (const slot of slots) release(slot);
      slots = [];
      void doc.destroy().catch(() => undefined);
      closeDocument(loadingTask);
      view.replaceChildren();
    },
  };
}
