/**
 * The handle of every DOM renderer: zoom as CSS zoom, sections by id or data-anchor, find
 * through searchHits, and an optional raw-source view.
 */
import { activateHit, clearHits, searchHits, visibleText } from "./searchHits";
import { watchSideScrollers } from "./sideScrollers";
import { escapeSelector } from "./textBytes";
import { clampZoom, type DocumentHandle, type OutlineEntry, type ViewerCapabilities } from "./viewerTypes";

export interface RawView {
  rawEl: HTMLElement;
  isRaw(): boolean;
  set(raw: boolean): void;
}

export interface DomHandleArgs {
  root: HTMLElement;
  content: HTMLElement;
  format: string;
  initialZoom?: number;
  outline?: OutlineEntry[];
  raw?: RawView;
  capabilities?: Partial<ViewerCapabilities>;
  onDestroy?: () => void;
  /** Text for "Add to chat context" when it differs from what is shown. */
  visibleText?: () => string;
  /** Elements whose text find leaves to the renderer (e.g. the rows of a virtual grid). */
  searchExclude?: string;
}

function applyZoom(el: HTMLElement, zoom: number): void {
  el.style.setProperty("zoom", String(zoom));
}

export function createDomHandle(args: DomHandleArgs): DocumentHandle {
  const outline = args.outline ?? [];
  let zoom = clampZoom(args.initialZoom || 1);
  const active = () => (args.raw?.isRaw() ? args.raw.rawEl : args.content);
  const sideScrollers = watchSideScrollers(args.root);
  const setZoom = (next: number) => {
    zoom = clampZoom(next);
    applyZoom(args.content, zoom);
    if (args.raw) applyZoom(args.raw.rawEl, zoom);
    sideScrollers.refresh();
  };
  setZoom(zoom);
  const capabilities: ViewerCapabilities = {
    pages: false,
    zoom: true,
    raw: args.raw !== undefined,
    outline: outline.length > 0,
    search: true,
    ...args.capabilities,
  };
  const handle: DocumentHandle = {
    backend: "dom",
    format: args.format,
    el: args.root,
    capabilities,
    destroy() {
      clearHits(args.content);
      sideScrollers.stop();
      args.onDestroy?.();
      args.root.replaceChildren();
    },
    gotoPage() {},
    gotoSection(key) {
      const scope = active();
      let target: Element | null = null;
      try {
        target = scope.querySelector(`#${escapeSelector(key)}`);
      } catch {
        target = null;
      }
      target ??= [...scope.querySelectorAll("[data-anchor]")].find((el) => el.getAttribute("data-anchor") === key) ?? null;
      if (!target && scope.id === key) target = scope;
      target?.scrollIntoView?.({ block: "start", behavior: "smooth" });
    },
    search: async (query) => searchHits(active(), query, { exclude: args.searchExclude }),
    highlight: (hitId) => activateHit(active(), hitId),
    setZoom,
    getZoom: () => zoom,
    getOutline: () => outline,
    getVisibleText: () => (args.visibleText ? args.visibleText() : visibleText(active())),
  };
  if (args.raw) {
    const raw = args.raw;
    handle.toggleRaw = () => {
      const next = !raw.isRaw();
      raw.set(next);
      sideScrollers.refresh();
      return next;
    };
  }
  return handle;
}

/** A div with the given classes. */
export function div(className: string): HTMLDivElement {
  const el = document.createElement("div");
  el.className = className;
  return el;
}
