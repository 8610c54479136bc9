/**
 * The resizable aside beside the current view that hosts the viewer. It installs the API-client
 * byte loader once, and acts once on every `OpenDocumentRequest`: opens (or reuses) the tab,
 * then applies the request's page, section and search when that document is ready.
 */
import "../styles/viewer.css";
import { batch, effect, useSignal } from "@preact/signals";
import { useEffect, useLayoutEffect, useRef } from "preact/hooks";
import { documentRequest, type OpenDocumentRequest } from "../assistant/openDocument";
import { isDesktopShell } from "../core/host";
import { currentRoute, pathOfRoute } from "../core/router";
import { navEntry, viewKeyForRoute } from "../shell/navigation";
import { focusDropped } from "../shell/keyboardFocus";
import { viewCovered } from "../shell/viewCover";
import { DEFAULT_VIEW_MIN_WIDTH, shownCanvasWidth, type CanvasFit } from "./canvasFit";
import { convertBytesInDesktop } from "../native/officeConversion";
import { applyWhenReady } from "./canvasRequests";
import { DocumentViewer } from "./DocumentViewer";
import { installVaultByteLoader } from "./vaultBytes";
import { isVaultFolder } from "./vaultFolders";
import { CANVAS_MAX_WIDTH, CANVAS_MIN_WIDTH, canvasOpen, canvasWidth, clampCanvasWidth, openViewerTab, viewerControllerDefaults } from "./viewerTabs";

// A path that turns out to be a folder says so instead of failing. In the desktop window office
// files are converted by the desktop's own office suite: the page's origin there serves only the
// app's files, so the hosted page's conversion endpoint does not exist.
viewerControllerDefaults.value = {
  isFolder: isVaultFolder,
  ...(isDesktopShell() ? { convertBytesToPdf: convertBytesInDesktop } : {}),
  ...viewerControllerDefaults.value,
};

let lastHandledNonce = 0;
/** The control that had the focus when the canvas opened; closing the canvas gives the focus back to it. */
let canvasOpener: HTMLElement | null = null;
/** Set by closing the canvas: the focus goes back as soon as the canvas has left the page ("always": wherever it is). */
let focusReturnPending: false | "dropped" | "always" = false;
/** Set by a request that opens the canvas: when it lies over the view, the focus goes into it. */
let enterOnOpen = false;

export function handleDocumentRequest(request: OpenDocumentRequest | null): void {
  if (!request || request.nonce <= lastHandledNonce) return;
  lastHandledNonce = request.nonce;
  if (!canvasOpen.peek() && typeof document !== "undefined") {
    focusReturnPending = false;
    enterOnOpen = true;
    const active = document.activeElement;
    canvasOpener = active instanceof HTMLElement && active !== document.body ? active : null;
  }
  canvasOpen.value = true;
  const controller = openViewerTab(request.path);
  applyWhenReady(controller, request);
}

function useFollowRequests(): void {
  useEffect(() => {
    installVaultByteLoader();
    return effect(() => handleDocumentRequest(documentRequest.value));
  }, []);
}

/** While a pane edge is dragged the page selects no text and shows the resize cursor everywhere. */
function setResizing(on: boolean): void {
  document.documentElement.classList.toggle("is-resizing-pane", on);
}

function Resizer({ shownWidth }: { shownWidth: number }) {
  const drag = useRef<{ x: number; width: number } | null>(null);
  const end = (e: PointerEvent) => {
    drag.current = null;
    setResizing(false);
    (e.currentTarget as HTMLElement).classList.remove("is-dragging");
  };
  useEffect(() => () => setResizing(false), []);
  return (
    <div
      class="resizer resizer-canvas"
      role="separator"
      aria-orientation="vertical"
      aria-label="Resize document canvas"
      aria-valuenow={canvasWidth.value}
      aria-valuemin={CANVAS_MIN_WIDTH}
      aria-valuemax={CANVAS_MAX_WIDTH}
      tabIndex={0}
      onKeyDown={(e) => {
        // The canvas lies right of the separator: moving it left widens the canvas.
        const step = e.shiftKey ? 64 : 16;
        const delta = e.key === "ArrowLeft" ? step : e.key === "ArrowRight" ? -step : 0;
        if (delta === 0) return;
        e.preventDefault();
        canvasWidth.value = clampCanvasWidth(canvasWidth.value + delta);
      }}
      onMouseDown={(e) => e.preventDefault()}
      onPointerDown={(e) => {
        if (e.button !== 0) return;
        e.preventDefault();
        // The canvas may be narrower than its set width when the view beside it needs the room.
        drag.current = { x: e.clientX, width: clampCanvasWidth(shownWidth) };
        (e.currentTarget as HTMLElement).setPointerCapture?.(e.pointerId);
        (e.currentTarget as HTMLElement).classList.add("is-dragging");
        setResizing(true);
      }}
      onPointerMove={(e) => {
        const start = drag.current;
        if (start) canvasWidth.value = clampCanvasWidth(start.width - (e.clientX - start.x));
      }}
      onPointerUp={end}
      onPointerCancel={end}
      onLostPointerCapture={end}
    />
  );
}

/**
 * Closes the canvas; the focus goes back at once (see `returnFocus`): when it was in the canvas,
 * or from wherever it is when the canvas was closed by Escape. The view beneath is no longer
 * covered in the same update, so the control the focus goes back to can take it.
 */
function closeCanvas(by: "button" | "escape" = "button"): void {
  focusReturnPending = by === "escape" ? "always" : "dropped";
  batch(() => {
    canvasOpen.value = false;
    viewCovered.value = false;
  });
}

/** Gives the focus back to where it was when the canvas opened, else to the view. */
function returnFocus(): void {
  const opener = canvasOpener;
  canvasOpener = null;
  const always = focusReturnPending === "always";
  focusReturnPending = false;
  if (!always && !focusDropped(document)) return;
  const view = document.querySelector<HTMLElement>("[data-view-key]");
  if (opener?.isConnected && !opener.closest("[inert]")) opener.focus();
  else if (view) {
    if (!view.hasAttribute("tabindex")) view.tabIndex = -1;
    view.focus();
  }
}

/**
 * While the canvas lies over the view: the view is inert, the focus moves into the canvas (on
 * opening, or from the view it covered), and Escape closes the canvas from anywhere a layer
 * above it (a popover, a dialog) has not taken it.
 */
function useCoverView(covering: boolean, open: boolean, measured: boolean, canvas: { current: HTMLElement | null }, closeButton: { current: HTMLElement | null }): void {
  useLayoutEffect(() => {
    viewCovered.value = covering;
    if (covering) {
      const active = document.activeElement;
      const view = document.querySelector("[data-view-key]");
      const inCanvas = active !== null && canvas.current?.contains(active);
      if (!inCanvas && (enterOnOpen || focusDropped(document) || (active !== null && view?.contains(active)))) closeButton.current?.focus();
    }
    if (open && measured) enterOnOpen = false;
    if (!open && focusReturnPending) returnFocus();
  }, [covering, open, measured]);
  useLayoutEffect(() => () => void (viewCovered.value = false), []);
  useEffect(() => {
    if (!covering) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || e.defaultPrevented) return;
      e.preventDefault();
      closeCanvas("escape");
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [covering]);
}

/** The narrowest the current view may become beside the canvas. */
function currentViewMinWidth(): number {
  return navEntry(viewKeyForRoute(pathOfRoute(currentRoute.value)))?.minWidth ?? DEFAULT_VIEW_MIN_WIDTH;
}

/** The width of the row that holds the view and the canvas, followed as the window changes. */
function useRowWidth(asideRef: { current: HTMLElement | null }, open: boolean): number {
  const width = useSignal(0);
  useLayoutEffect(() => {
    const row = asideRef.current?.parentElement;
    if (!open || !row) return;
    width.value = row.clientWidth;
    const observer = new ResizeObserver(() => (width.value = row.clientWidth));
    observer.observe(row);
    return () => observer.disconnect();
  }, [open]);
  return width.value;
}

export function DocumentCanvas() {
  useFollowRequests();
  const asideRef = useRef<HTMLElement>(null);
  const closeRef = useRef<HTMLButtonElement>(null);
  const open = canvasOpen.value;
  const rowWidth = useRowWidth(asideRef, open);
  // The person's width is kept as set; only the shown width gives way to the view.
  const fit: CanvasFit = shownCanvasWidth({ rowWidth, viewMinWidth: currentViewMinWidth(), preferredWidth: canvasWidth.value });
  // Until the row is measured the canvas is not known to cover anything.
  const measured = rowWidth > 0;
  useCoverView(open && measured && fit.overlay, open, measured, asideRef, closeRef);
  if (!open) return null;
  return (
    <aside ref={asideRef} class={`viewer-canvas${fit.overlay ? " is-overlay" : ""}`} aria-label="Document" style={{ width: `${fit.width}px` }}>
      <Resizer shownWidth={fit.width} />
      <div class="viewer-canvas-head">
        <span class="viewer-canvas-title">Document</span>
        <button ref={closeRef} type="button" class="icon-btn" title="Close canvas" aria-label="Close canvas" onClick={() => closeCanvas()}>
          ✕
        </button>
      </div>
      <div class="viewer-canvas-body">
        <DocumentViewer />
      </div>
    </aside>
  );
}
