/**
 * The viewer: tab strip, toolbar, side panel (results or outline) and the document host with
 * its state overlay. It reads the stores of viewerTabs.ts and calls the functions there.
 */
import { useComputed, useSignal } from "@preact/signals";
import { useEffect, useLayoutEffect, useRef } from "preact/hooks";
import { isDesktopShell } from "../core/host";
import { Icon } from "../shell/icons";
import { choiceByArrow } from "../shell/keyboardFocus";
import { useSettledAnnouncement } from "../shell/kit/settledAnnouncement";
import { copyPath, announce, openInNewWindow, ViewerEvents } from "./viewerActions";
import { pathBaseName, roundZoom } from "./viewerController";
import {
  activateTabHit, activeHitPosition, activeViewerTab, activeViewerTabId, closeViewerTab, searchInTab, stepHit,
  tabToFocusAfterClose, viewerTabs, zoomTab, type ViewerTab,
} from "./viewerTabs";
import { NoCapabilities, type OutlineEntry } from "./viewerTypes";

function zoomLabel(zoom: number | undefined): string {
  return `${Math.round((zoom || 1) * 100)}%`;
}

/**
 * Closes a tab from the strip and keeps the focus in it: on the neighbouring tab, or, with no
 * tab left, on the canvas's close button (the strip's next control then).
 */
function closeTabFromStrip(id: string, strip: HTMLElement | null): void {
  const next = tabToFocusAfterClose(viewerTabs.peek().map((tab) => tab.id), id);
  const target = next
    ? strip?.querySelector<HTMLElement>(`[role="tab"][data-tab-id="${next}"]`)
    : strip?.closest("aside.viewer-canvas")?.querySelector<HTMLElement>(".viewer-canvas-head button");
  closeViewerTab(id);
  target?.focus();
}

/**
 * The tab list holds the tabs alone; each tab's close button follows the list, outside it, and
 * the strip's grid draws it in its tab's column (viewer.css), so it looks part of the tab while
 * no control sits inside a tab or among the list's tabs.
 */
function ViewerTabStrip() {
  const stripRef = useRef<HTMLDivElement>(null);
  const tabs = viewerTabs.value;
  const activeId = activeViewerTabId.value;
  const tabIds = tabs.map((tab) => tab.id);
  // The list's one Tab stop is the focused tab while the focus is among the tabs (after a close
  // it may rest on a neighbour that is not the shown one), else the shown tab.
  const focusedId = useSignal<string | null>(null);
  const stopId = focusedId.value !== null && tabIds.includes(focusedId.value) ? focusedId.value : activeId;
  return (
    <div class="viewer-tabs" ref={stripRef}>
      <div
        class="viewer-tablist"
        role="tablist"
        aria-label="Open documents"
        onFocusIn={(e) => (focusedId.value = (e.target as HTMLElement).closest<HTMLElement>("[role=tab]")?.dataset.tabId ?? null)}
        onFocusOut={(e) => {
          if (!e.currentTarget.contains(e.relatedTarget as Node | null)) focusedId.value = null;
        }}
        onKeyDown={(e) => {
          // One Tab stop: the arrows, Home and End move along the tabs and show the one they reach.
          const reached = choiceByArrow(e, "[role=tab]", tabIds, { orientation: "horizontal" });
          if (reached) activeViewerTabId.value = reached;
        }}
      >
        {tabs.map((tab) => {
          const active = tab.id === activeId;
          const state = tab.state.value;
          return (
            <div
              key={tab.id}
              role="tab"
              tabIndex={tab.id === stopId ? 0 : -1}
              aria-selected={active}
              data-tab-id={tab.id}
              data-choice={tab.id}
              class={`viewer-tab${active ? " is-active" : ""}`}
              title={tab.path}
              onClick={() => (activeViewerTabId.value = tab.id)}
              onKeyDown={(e) => {
                if (e.key === "Enter" || e.key === " ") {
                  e.preventDefault();
                  activeViewerTabId.value = tab.id;
                } else if (e.key === "Delete") {
                  e.preventDefault();
                  closeTabFromStrip(tab.id, stripRef.current);
                }
              }}
            >
              <span class="viewer-tab-dot" data-phase={state.phase} />
              <span class="viewer-tab-title">{state.title || pathBaseName(tab.path)}</span>
            </div>
          );
        })}
      </div>
      {tabs.map((tab) => (
        <button
          key={tab.id}
          type="button"
          class={`viewer-tab-close${tab.id === activeId ? " is-active" : ""}`}
          data-tab-id={tab.id}
          title="Close"
          aria-label={`Close ${pathBaseName(tab.path)}`}
          // Only the shown tab's close button is a Tab stop; Delete on a tab closes any of them.
          tabIndex={tab.id === activeId ? 0 : -1}
          onClick={() => closeTabFromStrip(tab.id, stripRef.current)}
        >
          ×
        </button>
      ))}
    </div>
  );
}

function PageField({ tab }: { tab: ViewerTab }) {
  const text = useSignal("");
  return (
    <form
      class="viewer-tool-group"
      onSubmit={(e) => {
        e.preventDefault();
        const page = Number(text.value);
        if (Number.isFinite(page) && page > 0) void tab.controller.gotoPage(page).catch(() => undefined);
      }}
    >
      <input
        class="viewer-page-input"
        placeholder="Pg"
        inputMode="numeric"
        aria-label="Page"
        value={text.value}
        onInput={(e) => (text.value = (e.currentTarget as HTMLInputElement).value)}
      />
      <span class="viewer-page-count">/ {tab.state.value.pageCount ?? "—"}</span>
    </form>
  );
}

function ViewerToolbar({ tab }: { tab: ViewerTab }) {
  const state = tab.state.value;
  const caps = state.phase === "ready" ? tab.controller.getCapabilities() : NoCapabilities;
  const hits = tab.hits.value;
  const zoomBy = (delta: number) => void zoomTab(tab, roundZoom(tab.controller.getZoom() + delta)).catch(() => undefined);
  return (
    <div class="viewer-toolbar">
      <div class="viewer-tool-group">
        <button type="button" class="icon-btn" title="Zoom out" aria-label="Zoom out" disabled={!caps.zoom} onClick={() => zoomBy(-0.1)}>−</button>
        <span class="viewer-zoom">{zoomLabel(state.zoom)}</span>
        <button type="button" class="icon-btn" title="Zoom in" aria-label="Zoom in" disabled={!caps.zoom} onClick={() => zoomBy(0.1)}>+</button>
        <button type="button" class="icon-btn" title="Reset zoom" aria-label="Reset zoom" disabled={!caps.zoom} onClick={() => void zoomTab(tab, 1).catch(() => undefined)}>⤢</button>
      </div>
      {caps.pages && <PageField key={tab.id} tab={tab} />}
      <div class="viewer-tool-group viewer-search" aria-busy={tab.searching.value}>
        <input
          class="viewer-search-input"
          type="search"
          placeholder="Search in document"
          aria-label="Search in document"
          disabled={!caps.search}
          value={tab.query.value}
          onInput={(e) => void searchInTab(tab, (e.currentTarget as HTMLInputElement).value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              stepHit(tab, e.shiftKey ? -1 : 1);
            }
          }}
        />
        {hits.length > 0 && (
          <span class="viewer-search-count">
            {activeHitPosition(hits, tab.activeHit.value)}/{hits.length}
          </span>
        )}
        <button type="button" class="icon-btn" title="Previous match" aria-label="Previous match" disabled={hits.length === 0} onClick={() => stepHit(tab, -1)}>↑</button>
        <button type="button" class="icon-btn" title="Next match" aria-label="Next match" disabled={hits.length === 0} onClick={() => stepHit(tab, 1)}>↓</button>
      </div>
      <div class="viewer-tool-spacer" />
      <div class="viewer-tool-group viewer-actions">
        {caps.raw && (
          <button
            type="button"
            class={`icon-btn${tab.isRaw.value ? " is-active" : ""}`}
            title="Toggle raw source"
            aria-label="Raw source"
            aria-pressed={tab.isRaw.value}
            onClick={() => (tab.isRaw.value = tab.controller.toggleRaw())}
          >
            {"</>"}
          </button>
        )}
        <button type="button" class="icon-btn" title="Copy path" onClick={() => copyPath(tab.path)}>
          <Icon name="copy" size={14} glow={false} />
        </button>
        <button
          type="button"
          class="icon-btn"
          title="Add to chat context"
          aria-label="Add to chat context"
          onClick={() => announce(ViewerEvents.addToContext, { path: tab.path, text: tab.controller.getVisibleText() })}
        >
          ✦
        </button>
        <button type="button" class="icon-btn" title="Reveal in Files" aria-label="Reveal in Files" onClick={() => announce(ViewerEvents.reveal, { path: tab.path })}>▦</button>
        <button type="button" class="icon-btn" title="Export" onClick={() => announce(ViewerEvents.export, { path: tab.path })}>
          <Icon name="download" size={14} glow={false} />
        </button>
        {isDesktopShell() && (
          <button type="button" class="icon-btn" title="Open in new window" onClick={() => openInNewWindow(tab)}>
            <Icon name="external" size={14} glow={false} />
          </button>
        )}
      </div>
    </div>
  );
}

function OutlineList({ tab, entries }: { tab: ViewerTab; entries: OutlineEntry[] }) {
  const go = (entry: OutlineEntry) => {
    if (entry.anchor) tab.controller.gotoSection(entry.anchor);
    else if (entry.page !== undefined) void tab.controller.gotoPage(entry.page).catch(() => undefined);
    else tab.controller.gotoSection(entry.id);
  };
  return (
    <>
      {entries.map((entry) => (
        <div key={entry.id} role="none">
          <button
            type="button"
            class="viewer-outline-row"
            style={{ paddingLeft: `${8 + 12 * entry.level}px` }}
            onClick={() => go(entry)}
          >
            <span class="viewer-outline-title">{entry.title}</span>
            {entry.page !== undefined && <span class="viewer-outline-page muted">{entry.page}</span>}
          </button>
          {entry.children && entry.children.length > 0 && <OutlineList tab={tab} entries={entry.children} />}
        </div>
      ))}
    </>
  );
}

function ViewerSidePanel({ tab }: { tab: ViewerTab }) {
  const hits = tab.hits.value;
  const phase = tab.state.value.phase;
  const outline = phase === "ready" ? tab.controller.getOutline() : [];
  if (hits.length > 0) {
    return (
      <aside class="viewer-side" aria-label="Search results">
        <div class="viewer-side-head">Results · {hits.length}</div>
        <div class="viewer-side-list">
          {hits.map((hit) => (
            <button
              type="button"
              key={hit.id}
              class={`viewer-hit-row${hit.id === tab.activeHit.value ? " is-active" : ""}`}
              onClick={() => activateTabHit(tab, hit.id)}
            >
              {hit.page !== undefined && <span class="viewer-hit-page">p{hit.page} </span>}
              <span class="viewer-hit-snip">{hit.snippet}</span>
            </button>
          ))}
        </div>
      </aside>
    );
  }
  return (
    <aside class="viewer-side" aria-label="Outline">
      <div class="viewer-side-head">Outline</div>
      {outline.length > 0 ? (
        <div class="viewer-side-list">
          <OutlineList tab={tab} entries={outline} />
        </div>
      ) : (
        <div class="viewer-side-empty muted">No outline for this document.</div>
      )}
    </aside>
  );
}

/**
 * An empty overlay for the first 300 ms, then a spinner with its label: fast loads show nothing.
 * The label is announced through a region that is there, empty, from the start, once it has
 * settled, so a fast load says nothing either.
 */
function DelayedSpinner({ label }: { label: string }) {
  const shown = useSignal(false);
  const said = useSettledAnnouncement(label);
  useEffect(() => {
    const timer = setTimeout(() => (shown.value = true), 300);
    return () => clearTimeout(timer);
  }, []);
  return (
    <div class={shown.value ? "viewer-state" : "viewer-state viewer-state-quiet"}>
      <div class="zu-live" role="status" aria-live="polite" aria-atomic="true">
        {said}
      </div>
      {shown.value && (
        <>
          <div class="viewer-spinner" aria-hidden="true" />
          <div class="muted" aria-hidden="true">
            {label}
          </div>
        </>
      )}
    </div>
  );
}

function ViewerStateOverlay({ tab }: { tab: ViewerTab }) {
  const state = tab.state.value;
  if (state.phase === "ready") return null;
  if (state.phase === "error") {
    return (
      <div class="viewer-state viewer-state-error" role="alert">
        <div class="viewer-state-glyph" aria-hidden="true">⚠</div>
        <h3>Couldn’t open this document</h3>
        <div class="muted viewer-state-text">{state.error}</div>
        <button type="button" class="btn-ghost" onClick={() => void tab.controller.open(tab.path)}>Retry</button>
      </div>
    );
  }
  if (state.phase === "empty") {
    return (
      <div class="viewer-state">
        <div class="viewer-state-glyph" aria-hidden="true">◍</div>
        <h3>Empty file</h3>
        <div class="muted">There’s nothing to display for {pathBaseName(tab.path)}.</div>
      </div>
    );
  }
  if (state.phase === "folder") {
    return (
      <div class="viewer-state">
        <div class="viewer-state-glyph" aria-hidden="true">▦</div>
        <h3>This is a folder</h3>
        <div class="muted">Open a file inside {pathBaseName(tab.path)} to read it here.</div>
      </div>
    );
  }
  const label = state.status || (state.phase === "converting" ? "Converting…" : "Loading…");
  return <DelayedSpinner key={`${tab.id}-${state.phase === "converting" ? "c" : "l"}`} label={label} />;
}

/** Every tab's root stays in the host (an HTML tab's frame would reload if detached); inactive ones are hidden. */
function ViewerDocumentHost({ tab }: { tab: ViewerTab }) {
  const host = useRef<HTMLDivElement>(null);
  const ready = useComputed(() => tab.state.value.phase === "ready");
  const tabs = viewerTabs.value;
  useLayoutEffect(() => {
    const el = host.current;
    if (!el) return;
    const roots = new Set(tabs.map((t) => t.controller.root));
    for (const child of [...el.children]) if (!roots.has(child as HTMLDivElement)) child.remove();
    for (const t of tabs) {
      if (t.controller.root.parentElement !== el) el.append(t.controller.root);
      t.controller.root.hidden = t.id !== tab.id;
    }
  });
  return (
    <div class="viewer-doc-host">
      {/* Focusable, so the arrow and page keys scroll the document from the keyboard. */}
      <div ref={host} class={`viewer-host${ready.value ? " is-ready" : ""}`} tabIndex={0} role="region" aria-label="Document content" />
      <ViewerStateOverlay tab={tab} />
    </div>
  );
}

export function DocumentViewer() {
  const tab = activeViewerTab.value;
  if (!tab) {
    return (
      <div class="viewer surface-empty viewer-empty">
        <div class="surface-empty-glyph" aria-hidden="true">▤</div>
        <h2>Document Viewer</h2>
        <div class="muted">Open a file from Files or Ask to read, search, and cite it here.</div>
      </div>
    );
  }
  return (
    <div class="viewer">
      <ViewerTabStrip />
      <ViewerToolbar tab={tab} />
      <div class="viewer-main">
        <ViewerSidePanel tab={tab} />
        <ViewerDocumentHost tab={tab} />
      </div>
    </div>
  );
}
