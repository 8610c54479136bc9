/**
 * The resizable aside beside the current view that hosts the viewer. It installs the API-client
 * byte loader once, and acts once on every `OpenDocumentRequest`: opens (or reuses) the tab,
 * then applies the request's page, section and search when that document is ready.
 */
import "../styles/viewer.css";
import { effect } from "@preact/signals";
import { useEffect, useRef } from "preact/hooks";
import { documentRequest, type OpenDocumentRequest } from "../assistant/openDocument";
import { isDesktopShell } from "../core/host";
import { convertBytesInDesktop } from "../native/officeConversion";
import { applyWhenReady } from "./canvasRequests";
import { DocumentViewer } from "./DocumentViewer";
import { installVaultByteLoader } from "./vaultBytes";
import { isVaultFolder } from "./vaultFolders";
import { canvasOpen, canvasWidth, clampCanvasWidth, openViewerTab, viewerControllerDefaults } from "./viewerTabs";

// A path that turns out to be a folder says so instead of failing. In the desktop window office
// files are converted by the desktop's own office suite: the page's origin there serves only the
// app's files, so the hosted page's conversion endpoint does not exist.
viewerControllerDefaults.value = {
  isFolder: isVaultFolder,
  ...(isDesktopShell() ? { convertBytesToPdf: convertBytesInDesktop } : {}),
  ...viewerControllerDefaults.value,
};

let lastHandledNonce = 0;

export function handleDocumentRequest(request: OpenDocumentRequest | null): void {
  if (!request || request.nonce <= lastHandledNonce) return;
  lastHandledNonce = request.nonce;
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

function Resizer() {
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
      onMouseDown={(e) => e.preventDefault()}
      onPointerDown={(e) => {
        if (e.button !== 0) return;
        e.preventDefault();
        // The canvas may be narrower than its set width when the view beside it needs the room.
        const aside = (e.currentTarget as HTMLElement).nextElementSibling;
        const shown = aside ? aside.getBoundingClientRect().width : canvasWidth.value;
        drag.current = { x: e.clientX, width: clampCanvasWidth(Math.round(shown)) };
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

export function DocumentCanvas() {
  useFollowRequests();
  if (!canvasOpen.value) return null;
  return (
    <>
      <Resizer />
      <aside class="viewer-canvas" aria-label="Document" style={{ flexBasis: `${canvasWidth.value}px` }}>
        <div class="viewer-canvas-head">
          <span class="viewer-canvas-title">Document</span>
          <button type="button" class="icon-btn" title="Close canvas" aria-label="Close canvas" onClick={() => (canvasOpen.value = false)}>
            ✕
          </button>
        </div>
        <div class="viewer-canvas-body">
          <DocumentViewer />
        </div>
      </aside>
    </>
  );
}
