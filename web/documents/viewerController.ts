/**
 * One open document: `createViewerController(deps)` loads its bytes, has the registry's
 * renderer mount them into `root`, and reports the phase. Only the newest `open` may change
 * the state; a handle mounted for an attempt that was overtaken is destroyed at once.
 */
import { RendererRegistry, type RendererRegistryShape } from "./registry";
import { loadVaultBytes } from "./vaultBytes";
import {
  NoCapabilities, type ConvertBytesToPdf, type ConvertToPdf, type DocumentHandle, type LoadBytes, type OutlineEntry, type SearchHit,
  type ViewerCapabilities, type ViewerState,
} from "./viewerTypes";

export interface ViewerControllerOptions {
  loadBytes?: LoadBytes;
  registry?: RendererRegistryShape;
  initialZoom?: number;
  onStateChange?: (state: ViewerState) => void;
  convertToPdf?: ConvertToPdf;
  convertBytesToPdf?: ConvertBytesToPdf;
  convertUrl?: string;
  /** Asked when a load fails: is this path a folder? Then the viewer says so instead of failing. */
  isFolder?: (path: string) => Promise<boolean>;
}

export interface ViewerController {
  root: HTMLDivElement;
  readonly state: ViewerState;
  open(path: string): Promise<void>;
  gotoPage(page: number): Promise<void>;
  gotoSection(id: string): void;
  search(query: string, onProgress?: (hits: SearchHit[]) => void): Promise<SearchHit[]>;
  highlight(hitId: string | null): void;
  setZoom(zoom: number): Promise<void>;
  getZoom(): number;
  getOutline(): OutlineEntry[];
  getVisibleText(): string;
  toggleRaw(): boolean;
  getCapabilities(): ViewerCapabilities;
  subscribe(listener: (state: ViewerState) => void): () => void;
  destroy(): void;
}

export function viewerErrorText(value: unknown): string {
  if (value instanceof Error) return value.message;
  if (typeof value === "string") return value;
  return "Could not open this document.";
}

export function pathBaseName(path: string): string {
  const name = path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
  return name === "" ? path : name;
}

export function roundZoom(zoom: number): number {
  return Math.round(zoom * 100) / 100;
}

/**
 * What a progress text does to the state: the first text of a conversion moves a loading
 * document to "converting"; later texts only update `status`, and are shown while loading or
 * converting. Texts that arrive after the document is ready (the PDF renderer keeps building
 * text layers) never take it back.
 */
export function statusUpdate(
  state: ViewerState,
  text: string,
  isConversion: boolean,
): { fields: Partial<ViewerState>; emit: boolean } {
  if (text !== "" && isConversion && state.phase === "loading") {
    return { fields: { phase: "converting", status: text }, emit: true };
  }
  return { fields: { status: text }, emit: state.phase === "loading" || state.phase === "converting" };
}

function byteLength(bytes: ArrayBuffer | Uint8Array | null | undefined): number {
  return bytes ? bytes.byteLength : 0;
}

function asArrayBuffer(bytes: ArrayBuffer | Uint8Array): ArrayBuffer {
  if (bytes instanceof ArrayBuffer) return bytes;
  return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer;
}

export function createViewerController(options: ViewerControllerOptions = {}): ViewerController {
  const loadBytes = options.loadBytes ?? loadVaultBytes;
  const registry = options.registry ?? RendererRegistry;
  const root = document.createElement("div");
  root.className = "viewer-canvas";
  const state: ViewerState = { phase: "idle", path: "", title: "", zoom: options.initialZoom ?? 1 };
  const listeners = new Set<(state: ViewerState) => void>();
  let handle: DocumentHandle | null = null;
  let request = 0;

  const emit = () => {
    const copy = { ...state };
    options.onStateChange?.(copy);
    for (const listener of [...listeners]) listener({ ...state });
  };
  const change = (fields: Partial<ViewerState>) => {
    Object.assign(state, fields);
    emit();
  };
  const dropHandle = (target: DocumentHandle | null) => {
    try {
      target?.destroy();
    } catch {
      /* a renderer that fails to clean up must not stop the next document */
    }
  };

  async function failOrFolder(attempt: number, path: string, failure: unknown): Promise<void> {
    let folder = false;
    if (options.isFolder) folder = await options.isFolder(path).catch(() => false);
    if (attempt !== request) return;
    if (folder) change({ phase: "folder", status: undefined, error: undefined });
    else change({ phase: "error", error: viewerErrorText(failure), status: undefined });
  }

  async function open(path: string): Promise<void> {
    const attempt = ++request;
    const superseded = () => attempt !== request;
    dropHandle(handle);
    handle = null;
    root.replaceChildren();
    change({ phase: "loading", path, title: pathBaseName(path), status: "Loading…", error: undefined });

    const entry = registry.resolveRenderer({ path });
    // Started beside the read of the bytes; the mount takes it over.
    const warmup = entry.warmUp?.();
    let bytes: ArrayBuffer | Uint8Array | null | undefined;
    try {
      bytes = await loadBytes(path);
    } catch (failure) {
      warmup?.dispose();
      if (!superseded()) await failOrFolder(attempt, path, failure);
      return;
    }
    if (superseded() || !bytes || byteLength(bytes) === 0) {
      warmup?.dispose();
      if (!superseded()) change({ phase: "empty", status: undefined });
      return;
    }
    const onStatus = (text: string) => {
      if (superseded()) return;
      const update = statusUpdate(state, text, entry.id === "office-convert");
      Object.assign(state, update.fields);
      if (update.emit) emit();
    };
    let mounted: DocumentHandle;
    try {
      mounted = await registry.mount(entry, {
        container: root,
        bytes: asArrayBuffer(bytes),
        path,
        ext: registry.extOf(path),
        zoom: state.zoom,
        convertToPdf: options.convertToPdf,
        convertBytesToPdf: options.convertBytesToPdf,
        convertUrl: options.convertUrl,
        loadBytes,
        warmup,
        onStatus,
      });
    } catch (failure) {
      if (!superseded()) change({ phase: "error", error: viewerErrorText(failure), status: undefined });
      return;
    }
    if (superseded()) {
      dropHandle(mounted);
      return;
    }
    handle = mounted;
    change({
      phase: "ready",
      format: mounted.format,
      backend: mounted.backend,
      pageCount: mounted.pageCount,
      zoom: mounted.getZoom(),
      status: undefined,
      error: undefined,
    });
    // An outline read after the document shows is announced as a change of the same state.
    void mounted.outlineRead?.then(() => {
      if (!superseded() && handle === mounted) emit();
    });
  }

  return {
    root,
    get state() {
      return state;
    },
    open,
    async gotoPage(page) {
      if (handle) await handle.gotoPage(page);
    },
    gotoSection(id) {
      handle?.gotoSection(id);
    },
    search(query, onProgress) {
      return handle ? handle.search(query, onProgress) : Promise.resolve([]);
    },
    highlight(hitId) {
      handle?.highlight(hitId);
    },
    async setZoom(zoom) {
      if (handle) {
        const current = handle;
        // Handles take the new zoom at once and draw behind; the label follows at once too.
        const drawn = current.setZoom(zoom);
        change({ zoom: current.getZoom() });
        await drawn;
        if (current !== handle || state.zoom === current.getZoom()) return;
        change({ zoom: current.getZoom() });
      } else {
        change({ zoom });
      }
    },
    getZoom: () => (handle ? handle.getZoom() : state.zoom),
    getOutline: () => (handle ? handle.getOutline() : []),
    getVisibleText: () => (handle ? handle.getVisibleText() : ""),
    toggleRaw: () => (handle?.toggleRaw ? handle.toggleRaw() : false),
    getCapabilities: () => (handle ? handle.capabilities : { ...NoCapabilities }),
    subscribe(listener) {
      listeners.add(listener);
      listener({ ...state });
      return () => listeners.delete(listener);
    },
    destroy() {
      request += 1;
      dropHandle(handle);
      handle = null;
      listeners.clear();
      root.replaceChildren();
    },
  };
}
