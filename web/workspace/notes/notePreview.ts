/**
 * A note's rendered preview, kept off the path of the keys typed into the note: the Markdown is
 * turned into HTML pieces in a worker (`preview.worker.ts`), and the page sanitises and swaps in
 * only the pieces that changed, a few at a time with a pause between, so no task of the preview
 * runs long. A newer text stops the swapping of an older one; the view always matches the pieces
 * recorded for it, so the next text is compared against what is really shown.
 */
import { markdownPieces } from "../../documents/vaultMarkdownParse";
import { bindVaultImages, sanitizeVaultHtml } from "../../documents/vaultMarkdown";
import type { PreviewReply, PreviewRequest } from "./preview.worker";

export interface NotePreviewDeps {
  /** The text's HTML pieces (unsanitised). */
  parse: (text: string) => Promise<string[]>;
  sanitize: (html: string) => string;
  /** Loads a piece's vault images; returns the cleanup. */
  bindImages: (element: Element) => () => void;
  /** Lets other tasks (keys first) run before the next piece. */
  pause: () => Promise<void>;
  now: () => number;
  /** Work on the page between two pauses, in milliseconds. */
  sliceMs?: number;
}

export interface NotePreview {
  /** Shows `text`; resolves with the page-thread time it took, or null when a newer text took over. */
  show(text: string): Promise<number | null>;
  dispose(): void;
}

/** The pieces that differ: `shown[start, shownEnd)` is replaced by `next[start, nextEnd)`. */
export function changedPieces(shown: readonly string[], next: readonly string[]): { start: number; shownEnd: number; nextEnd: number } {
  let start = 0;
  while (start < shown.length && start < next.length && shown[start] === next[start]) start += 1;
  let shownEnd = shown.length;
  let nextEnd = next.length;
  while (shownEnd > start && nextEnd > start && shown[shownEnd - 1] === next[nextEnd - 1]) {
    shownEnd -= 1;
    nextEnd -= 1;
  }
  return { start, shownEnd, nextEnd };
}

interface ShownPiece {
  html: string;
  element: HTMLElement;
  unbind: () => void;
}

export function createNotePreview(host: HTMLElement, deps: NotePreviewDeps): NotePreview {
  const sliceMs = deps.sliceMs ?? 8;
  const shown: ShownPiece[] = [];
  let latest = 0;
  let disposed = false;

  const pieceElement = (html: string): ShownPiece => {
    const element = document.createElement("div");
    element.className = "nt3-piece";
    element.innerHTML = deps.sanitize(html);
    return { html, element, unbind: deps.bindImages(element) };
  };

  return {
    async show(text) {
      const mine = ++latest;
      const superseded = () => disposed || mine !== latest;
      let pieces: string[];
      try {
        pieces = await deps.parse(text);
      } catch {
        return null;
      }
      if (superseded()) return null;
      const { start, shownEnd, nextEnd } = changedPieces(shown.map((piece) => piece.html), pieces);
      let spent = 0;
      let sliceStart = deps.now();
      let at = start;
      let end = shownEnd;
      for (let k = start; k < nextEnd; k++) {
        if (deps.now() - sliceStart >= sliceMs) {
          spent += deps.now() - sliceStart;
          await deps.pause();
          if (superseded()) return null;
          sliceStart = deps.now();
        }
        const piece = pieceElement(pieces[k]!);
        if (at < end) {
          shown[at]!.element.replaceWith(piece.element);
          shown[at]!.unbind();
          shown[at] = piece;
        } else {
          host.insertBefore(piece.element, shown[at]?.element ?? null);
          shown.splice(at, 0, piece);
          end += 1;
        }
        at += 1;
      }
      for (const piece of shown.splice(at, end - at)) {
        piece.element.remove();
        piece.unbind();
      }
      return spent + (deps.now() - sliceStart);
    },
    dispose() {
      disposed = true;
      for (const piece of shown.splice(0)) piece.unbind();
    },
  };
}

/** Longest a parse may take before its worker is stopped (a hostile text must not stall every later preview). */
export const PARSE_LIMIT_MS = 10_000;

/** What `workerParser` needs from a worker: the part of `Worker` it uses. */
export type PreviewWorker = Pick<Worker, "postMessage" | "terminate"> & {
  onmessage: ((event: MessageEvent) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
};

/** A text to parse and the promise waiting for its pieces. */
interface Asked {
  text: string;
  resolve: (pieces: string[]) => void;
  reject: (failure: Error) => void;
}

const startPreviewWorker = (): PreviewWorker => new Worker(new URL("./preview.worker.ts", import.meta.url), { type: "module" });

/**
 * Parses in a worker of this preview's own. Where no worker can be started or it fails to load,
 * parsing falls back to the page; a parse that fails is a failure; one that runs past
 * `PARSE_LIMIT_MS` stops its worker (the next parse starts a fresh one). The worker has one text
 * at a time: a text asked for meanwhile waits, and a newer one replaces it (the replaced parse
 * fails), so a note that takes long to parse never builds up a queue of stale texts.
 */
export function workerParser(
  startWorker: () => PreviewWorker = startPreviewWorker,
  timers: { set: (run: () => void, ms: number) => ReturnType<typeof setTimeout>; clear: (timer: ReturnType<typeof setTimeout>) => void } = {
    set: (run, ms) => setTimeout(run, ms),
    clear: (timer) => clearTimeout(timer),
  },
): { parse: (text: string) => Promise<string[]>; dispose: () => void } {
  let worker: PreviewWorker | null = null;
  let broken = false;
  let nextId = 0;
  const waiting = new Map<number, Asked & { timer: ReturnType<typeof setTimeout> }>();
  /** The newest text asked for while the worker had another. */
  let queued: Asked | null = null;
  const stop = (failure: Error) => {
    worker?.terminate();
    worker = null;
    for (const [id, pending] of waiting) {
      waiting.delete(id);
      timers.clear(pending.timer);
      pending.reject(failure);
    }
    const left = queued;
    queued = null;
    left?.reject(failure);
  };
  /** Hands the queued text to the worker once it is free. */
  const sendQueued = () => {
    const asked = queued;
    if (!asked || waiting.size > 0) return;
    queued = null;
    const running = start();
    if (!running) return asked.reject(new WorkerUnavailable());
    const id = ++nextId;
    const timer = timers.set(() => stop(new Error("preview took too long")), PARSE_LIMIT_MS);
    waiting.set(id, { ...asked, timer });
    running.postMessage({ id, text: asked.text } satisfies PreviewRequest);
  };
  const start = (): PreviewWorker | null => {
    if (worker || broken) return worker;
    try {
      worker = startWorker();
    } catch {
      broken = true;
      return null;
    }
    worker.onmessage = (event: MessageEvent<PreviewReply>) => {
      const reply = event.data;
      const pending = waiting.get(reply.id);
      if (!pending) return;
      waiting.delete(reply.id);
      timers.clear(pending.timer);
      if (Array.isArray(reply.pieces)) pending.resolve(reply.pieces);
      else pending.reject(new Error(reply.error ?? "preview failed"));
      sendQueued();
    };
    worker.onerror = () => {
      broken = true;
      stop(new WorkerUnavailable());
    };
    return worker;
  };
  const onPage = (text: string) => Promise.resolve().then(() => markdownPieces(text));
  return {
    parse(text) {
      if (!start()) return onPage(text);
      return new Promise<string[]>((resolve, reject) => {
        queued?.reject(new Error("a newer text took over"));
        queued = { text, resolve, reject };
        sendQueued();
      }).catch((failure: unknown) => (failure instanceof WorkerUnavailable ? onPage(text) : Promise.reject(failure)));
    },
    dispose() {
      stop(new Error("preview closed"));
    },
  };
}

class WorkerUnavailable extends Error {}

/** The page's preview of one note: a worker's parsing, the vault's sanitiser and image loading. */
export function createPagePreview(host: HTMLElement): NotePreview {
  const parser = workerParser();
  const preview = createNotePreview(host, {
    parse: parser.parse,
    sanitize: sanitizeVaultHtml,
    bindImages: (element) => bindVaultImages(element),
    pause: () => new Promise((resolve) => setTimeout(resolve, 0)),
    now: () => performance.now(),
  });
  return {
    show: preview.show,
    dispose() {
      preview.dispose();
      parser.dispose();
    },
  };
}
