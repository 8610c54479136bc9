/**
 * The viewer's open documents: one `ViewerTab` per vault path, in opening order, and the
 * canvas stores. The components only read these; every change goes through the functions here.
 */
import { computed, signal, type Signal } from "@preact/signals";
import { documentCanvasOpen } from "../assistant/openDocument";
import { createViewerController, type ViewerController, type ViewerControllerOptions } from "./viewerController";
import type { SearchHit, ViewerState } from "./viewerTypes";

export interface ViewerTab {
  id: string;
  path: string;
  controller: ViewerController;
  state: Signal<ViewerState>;
  hits: Signal<SearchHit[]>;
  activeHit: Signal<string | null>;
  query: Signal<string>;
  /** True while a search is still going through the document (its hits so far are shown). */
  searching: Signal<boolean>;
  isRaw: Signal<boolean>;
  unsubscribe: () => void;
}

export const viewerTabs = signal<ViewerTab[]>([]);
export const activeViewerTabId = signal<string | null>(null);
export const activeViewerTab = computed(() => viewerTabs.value.find((tab) => tab.id === activeViewerTabId.value) ?? null);
export const canvasOpen = documentCanvasOpen;
export const canvasWidth = signal(560);

/** The narrowest the canvas is dragged to (the person's set width; the shown width may give way further). */
export const CANVAS_MIN_WIDTH = 320;
export const CANVAS_MAX_WIDTH = 900;

export function clampCanvasWidth(width: number): number {
  return Math.min(CANVAS_MAX_WIDTH, Math.max(CANVAS_MIN_WIDTH, width));
}

export function newTabId(now: number = Date.now(), random: number = Math.random()): string {
  return `vt-${now.toString(36)}-${random.toString(36).slice(2, 6)}`;
}

/** One file is one tab, however the path was written. */
export function tabPathOf(path: string): string {
  return path.replace(/^\/+/, "");
}

/** Options every new tab's controller gets (the desktop plugs its conversion in here). */
export const viewerControllerDefaults: { value: ViewerControllerOptions } = { value: {} };

export function openViewerTab(rawPath: string, options: ViewerControllerOptions = viewerControllerDefaults.value): ViewerController {
  const path = tabPathOf(rawPath);
  const existing = viewerTabs.peek().find((tab) => tab.path === path);
  if (existing) {
    activeViewerTabId.value = existing.id;
    return existing.controller;
  }
  const controller = createViewerController(options);
  const state = signal<ViewerState>({ ...controller.state });
  const unsubscribe = controller.subscribe((next) => {
    state.value = next;
  });
  const tab: ViewerTab = {
    id: newTabId(),
    path,
    controller,
    state,
    hits: signal([]),
    activeHit: signal(null),
    query: signal(""),
    searching: signal(false),
    isRaw: signal(false),
    unsubscribe,
  };
  viewerTabs.value = [...viewerTabs.peek(), tab];
  activeViewerTabId.value = tab.id;
  void controller.open(path);
  return controller;
}

export function closeViewerTab(id: string): void {
  const tabs = viewerTabs.peek();
  const tab = tabs.find((t) => t.id === id);
  if (!tab) return;
  tab.unsubscribe();
  tab.controller.destroy();
  const rest = tabs.filter((t) => t !== tab);
  viewerTabs.value = rest;
  if (activeViewerTabId.peek() === id) activeViewerTabId.value = rest.length > 0 ? rest[rest.length - 1]!.id : null;
}

/**
 * The tab that takes the focus when `closedId` closes: the one that moves into its place, else
 * the one before it; null when no other tab is left (or the id is unknown).
 */
export function tabToFocusAfterClose(tabIds: readonly string[], closedId: string): string | null {
  const at = tabIds.indexOf(closedId);
  if (at < 0) return null;
  return tabIds[at + 1] ?? tabIds[at - 1] ?? null;
}

export function activateTabHit(tab: ViewerTab, id: string): void {
  tab.activeHit.value = id;
  const hit = tab.hits.peek().find((h) => h.id === id);
  if (hit?.page !== undefined) void tab.controller.gotoPage(hit.page).catch(() => undefined);
  tab.controller.highlight(id);
}

/** The hit `step` places away from the active one, wrapping at both ends; null without hits. */
export function steppedHit(hits: readonly SearchHit[], activeId: string | null, step: number): SearchHit | null {
  if (hits.length === 0) return null;
  const index = hits.findIndex((h) => h.id === activeId);
  return hits[(((index + step) % hits.length) + hits.length) % hits.length] ?? null;
}

export function stepHit(tab: ViewerTab, step: number): void {
  const hit = steppedHit(tab.hits.peek(), tab.activeHit.peek(), step);
  if (hit) activateTabHit(tab, hit.id);
}

/** The 1-based position of the active hit (0 when none is active). */
export function activeHitPosition(hits: readonly SearchHit[], activeId: string | null): number {
  return hits.findIndex((h) => h.id === activeId) + 1;
}

/** Runs the tab's search for `text`; only the newest search of a tab is applied. */
export async function searchInTab(tab: ViewerTab, text: string): Promise<void> {
  tab.query.value = text;
  if (text.trim() === "") {
    tab.searching.value = false;
    tab.hits.value = [];
    tab.activeHit.value = null;
    tab.controller.highlight(null);
    return;
  }
  // Hits show as they are found; the first one found is made active at once.
  let shownFirst = false;
  tab.searching.value = true;
  const hits = await tab.controller
    .search(text, (soFar) => {
      if (tab.query.peek() !== text) return;
      tab.hits.value = soFar;
      if (!shownFirst && soFar.length > 0) {
        shownFirst = true;
        activateTabHit(tab, soFar[0]!.id);
      }
    })
    .catch(() => [] as SearchHit[]);
  if (tab.query.peek() !== text) return;
  tab.searching.value = false;
  tab.hits.value = hits;
  if (hits.length === 0) tab.activeHit.value = null;
  else if (!shownFirst) activateTabHit(tab, hits[0]!.id);
}

/** Zooms the tab; a search the zoom wiped out is run again and keeps its position. */
export async function zoomTab(tab: ViewerTab, zoom: number): Promise<void> {
  await tab.controller.setZoom(zoom);
  const text = tab.query.peek();
  if (text.trim() === "" || tab.hits.peek().length === 0) return;
  const position = activeHitPosition(tab.hits.peek(), tab.activeHit.peek());
  const hits = await tab.controller.search(text).catch(() => [] as SearchHit[]);
  if (tab.query.peek() !== text) return;
  tab.hits.value = hits;
  const again = hits[Math.max(0, Math.min(position - 1, hits.length - 1))];
  if (again) activateTabHit(tab, again.id);
  else tab.activeHit.value = null;
}
