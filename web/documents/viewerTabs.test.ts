// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { applyWhenReady } from "./canvasRequests";
import type { ViewerControllerOptions } from "./viewerController";
import {
  activeHitPosition, activeViewerTab, activeViewerTabId, closeViewerTab, newTabId, openViewerTab, searchInTab, steppedHit,
  tabToFocusAfterClose, viewerTabs, zoomTab,
} from "./viewerTabs";
import type { DocumentHandle, RendererEntry, SearchHit } from "./viewerTypes";
import { RendererRegistry } from "./registry";

const hit = (id: string, page?: number): SearchHit => ({ id, index: 0, snippet: id, ...(page ? { page } : {}) });

/** Controllers whose documents are a fake that records what was asked of it. */
function fakeOptions(log: string[], failPaths: string[] = []): ViewerControllerOptions {
  const entry: RendererEntry = {
    id: "fake", backend: "pdf", label: "Fake", extensions: [], mimes: [],
    mount: async (o) => {
      let zoom = o.zoom;
      const handle: DocumentHandle = {
        backend: "pdf", format: "fake", el: o.container, pageCount: 3,
        capabilities: { pages: true, zoom: true, raw: false, outline: false, search: true },
        destroy: () => log.push(`destroy ${o.path}`),
        gotoPage: async (p) => void log.push(`page ${p}`),
        gotoSection: (s) => log.push(`section ${s}`),
        search: async (q) => {
          log.push(`search ${q}`);
          return q === "none" ? [] : [hit("hit-1-0", 1), hit("hit-2-1", 2)];
        },
        highlight: (id) => log.push(`highlight ${id}`),
        setZoom: (z) => void (zoom = z),
        getZoom: () => zoom,
        getOutline: () => [],
        getVisibleText: () => "",
      };
      return handle;
    },
  };
  return {
    loadBytes: async (path) => {
      if (failPaths.includes(path)) throw new Error("api 404");
      return new Uint8Array([1]);
    },
    registry: { ...RendererRegistry, resolveRenderer: () => entry },
  };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => {
  for (const tab of [...viewerTabs.value]) closeViewerTab(tab.id);
});

describe("viewer tabs", () => {
  it("keeps one tab per file, however its path starts", () => {
    const log: string[] = [];
    const a = openViewerTab("/notes/a.md", fakeOptions(log));
    const again = openViewerTab("notes/a.md", fakeOptions(log));
    expect(again).toBe(a);
    expect(viewerTabs.value.map((t) => t.path)).toEqual(["notes/a.md"]);
  });

  it("makes the last remaining tab active when the active one closes", () => {
    const log: string[] = [];
    for (const p of ["a", "b", "c"]) openViewerTab(p, fakeOptions(log));
    activeViewerTabId.value = viewerTabs.value[1]!.id;
    closeViewerTab(viewerTabs.value[1]!.id);
    expect(activeViewerTab.value?.path).toBe("c");
    closeViewerTab("no-such-tab");
    expect(viewerTabs.value).toHaveLength(2);
    closeViewerTab(viewerTabs.value[1]!.id);
    closeViewerTab(viewerTabs.value[0]!.id);
    expect(activeViewerTab.value).toBeNull();
  });

  it("drops the result of a load whose tab closed first", async () => {
    const log: string[] = [];
    openViewerTab("slow", fakeOptions(log));
    const tab = viewerTabs.value[0]!;
    closeViewerTab(tab.id);
    await settle();
    expect(log).toEqual([]);
    expect(tab.state.value.phase).toBe("loading");
  });

  it("searches, activates the first hit on its page, and clears on a blank query", async () => {
    const log: string[] = [];
    openViewerTab("doc", fakeOptions(log));
    await settle();
    const tab = activeViewerTab.value!;
    await searchInTab(tab, "alpha");
    expect([tab.hits.value.length, tab.activeHit.value]).toEqual([2, "hit-1-0"]);
    expect(log.slice(-2)).toEqual(["page 1", "highlight hit-1-0"]);
    await searchInTab(tab, "none");
    expect(tab.activeHit.value).toBeNull();
    await searchInTab(tab, "  ");
    expect([tab.hits.value, tab.activeHit.value, log.at(-1)]).toEqual([[], null, "highlight null"]);
  });

  it("runs the search again after a zoom and keeps the active position", async () => {
    const log: string[] = [];
    openViewerTab("doc", fakeOptions(log));
    await settle();
    const tab = activeViewerTab.value!;
    await searchInTab(tab, "alpha");
    tab.activeHit.value = "hit-2-1";
    await zoomTab(tab, 1.3);
    expect(tab.state.value.zoom).toBe(1.3);
    expect(log.filter((l) => l.startsWith("search"))).toEqual(["search alpha", "search alpha"]);
    expect(tab.activeHit.value).toBe("hit-2-1");
  });

  it("applies a request's page, section and search once the document is ready, and drops it after a failure", async () => {
    const log: string[] = [];
    const controller = openViewerTab("doc", fakeOptions(log));
    applyWhenReady(controller, { path: "doc", page: 3, section: "s1", search: "alpha", nonce: 1 });
    expect(log).toEqual([]);
    await settle();
    await settle();
    expect(log).toEqual(["page 3", "section s1", "search alpha", "highlight hit-1-0"]);
    expect(activeViewerTab.value!.query.value).toBe("");

    const failed = openViewerTab("gone", fakeOptions(log, ["gone"]));
    applyWhenReady(failed, { path: "gone", page: 2, nonce: 2 });
    await settle();
    failed.open("gone");
    await settle();
    expect(log.filter((l) => l === "page 2")).toEqual([]);
  });
});

describe("focus after closing a tab", () => {
  it.each([
    ["the first of three: the tab that moves into its place", ["a", "b", "c"], "a", "b"],
    ["the middle one: the tab that moves into its place", ["a", "b", "c"], "b", "c"],
    ["the last one: the tab before it", ["a", "b", "c"], "c", "b"],
    ["the only one: nothing in the strip", ["a"], "a", null],
    ["an unknown tab: nothing", ["a", "b"], "x", null],
  ] as const)("%s", (_label, ids, closed, focused) => {
    expect(tabToFocusAfterClose(ids, closed)).toBe(focused);
  });
});

describe("hit stepping", () => {
  const hits = [hit("a"), hit("b"), hit("c")];
  it.each([
    ["a", 1, "b"],
    ["c", 1, "a"],
    ["a", -1, "c"],
    [null, 1, "a"],
    [null, -1, "b"],
  ] as const)("from %s by %d gives %s", (from, step, to) => expect(steppedHit(hits, from, step)?.id).toBe(to));

  it("has nothing to step to without hits, and counts the active position from 1", () => {
    expect(steppedHit([], "a", 1)).toBeNull();
    expect([activeHitPosition(hits, "c"), activeHitPosition(hits, null)]).toEqual([3, 0]);
  });

  it("makes tab ids from the time and a random number", () => {
    expect(newTabId(1_700_000_000_000, 0.123456789)).toBe(`vt-${(1_700_000_000_000).toString(36)}-${(0.123456789).toString(36).slice(2, 6)}`);
  });
});
