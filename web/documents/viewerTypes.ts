/**
 * Records shared by the document viewer, its controller and every renderer.
 */

export type ViewerBackend = "pdf" | "dom";

export interface ViewerCapabilities {
  pages: boolean;
  zoom: boolean;
  raw: boolean;
  outline: boolean;
  search: boolean;
}

export const NoCapabilities: Readonly<ViewerCapabilities> = { pages: false, zoom: false, raw: false, outline: false, search: false };

export interface OutlineEntry {
  id: string;
  title: string;
  level: number;
  page?: number;
  anchor?: string;
  children?: OutlineEntry[];
}

export interface SearchHit {
  id: string;
  index: number;
  page?: number;
  section?: string;
  snippet: string;
}

/** What a renderer's mount resolves to. */
export interface DocumentHandle {
  backend: ViewerBackend;
  format: string;
  el: HTMLElement;
  capabilities: ViewerCapabilities;
  pageCount?: number;
  destroy(): void;
  gotoPage(page: number): void | Promise<void>;
  gotoSection(id: string): void;
  /** All hits; a handle that finds page by page may also report the hits found so far. */
  search(query: string, onProgress?: (hits: SearchHit[]) => void): Promise<SearchHit[]>;
  highlight(hitId: string | null): void;
  setZoom(zoom: number): void | Promise<void>;
  getZoom(): number;
  getOutline(): OutlineEntry[];
  /**
   * Present when the outline is read after the document shows: settles once `getOutline` and
   * `capabilities.outline` have their final values.
   */
  outlineRead?: Promise<void>;
  getVisibleText(): string;
  /** Present only when the document has a raw-source view; returns the new raw state. */
  toggleRaw?: () => boolean;
}

/** Asks for an office file to be converted; resolves to the vault path of the PDF. */
export type ConvertToPdf = (path: string) => Promise<string | null | undefined>;

/** Converts an office file's bytes to PDF bytes on this machine (the desktop's office suite). */
export type ConvertBytesToPdf = (bytes: Uint8Array<ArrayBuffer>, path: string) => Promise<Uint8Array>;

export type LoadBytes = (path: string) => Promise<ArrayBuffer | Uint8Array | null | undefined>;

/**
 * Work a renderer starts while the document's bytes are still being read. The mount it is
 * handed to owns it from then on (and disposes it with the document); one whose mount never
 * comes is disposed by the caller.
 */
export interface RendererWarmup {
  dispose(): void;
}

export interface MountOptions {
  container: HTMLElement;
  bytes: ArrayBuffer;
  path: string;
  ext: string;
  zoom: number;
  mime?: string;
  convertToPdf?: ConvertToPdf;
  convertBytesToPdf?: ConvertBytesToPdf;
  convertUrl?: string;
  loadBytes?: LoadBytes;
  warmup?: RendererWarmup;
  onStatus(text: string): void;
}

export interface RendererEntry {
  id: string;
  backend: ViewerBackend;
  label: string;
  extensions: readonly string[];
  mimes: readonly string[];
  /** Starts what the renderer needs before the bytes are in. */
  warmUp?(): RendererWarmup;
  mount(options: MountOptions): Promise<DocumentHandle>;
}

export type ViewerPhase = "idle" | "loading" | "converting" | "ready" | "empty" | "folder" | "error";

export interface ViewerState {
  phase: ViewerPhase;
  path: string;
  title: string;
  zoom: number;
  status?: string;
  error?: string;
  format?: string;
  backend?: ViewerBackend;
  pageCount?: number;
}

/** Zoom limits every handle keeps to. */
export const MIN_ZOOM = 0.25;
export const MAX_ZOOM = 6;

export function clampZoom(zoom: number): number {
  if (!Number.isFinite(zoom)) return 1;
  return Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, zoom));
}
