/**
 * A note's rendered preview, kept off the path of the keys typed into the note: the Markdown is
 * turned into HTML pieces in a worker (`preview.worker.ts`), and the page sanitises and swaps in
 * only the pieces that changed, a few at a time with a pause between, so no task of the preview
 * runs long. A newer text stops the swapping of an older one; the view always matches the pieces
 * recorded for it, so the next text is compared against what is really shown.
 */
import { markdownPieces } from "../../documents/vaultMarkdownParse";
import { bindVaultImages, sanitizeVaultHtml } from "../../documents/vaultMarkdown";
import type { PreviewMessage, PreviewRequest } from "./preview.worker";

/** A preview that cannot be rendered; the message says why, for the person. */
export class PreviewFailure extends Error {}

export const PREVIEW_TOO_SLOW = "it took too long to render";
export const PREVIEW_TOO_LONG_FOR_PAGE = "the note is too long to render without the preview's worker, which could not be started";
export const PREVIEW_WORKER_NOT_LOADED = "the preview's worker did not load (it is still tried when the note changes)";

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
  /**
   * Shows `text`; resolves with the page-thread time it took, or null when a newer text took over.
   * Fails with a `PreviewFailure` when the text cannot be rendered (what was shown stays).
   */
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
      } catch (failure) {
        if (superseded()) return null;
        throw failure instanceof PreviewFailure ? failure : new PreviewFailure(failure instanceof Error ? failure.message : String(failure));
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

/**
 * Longest a parse may take once its worker is ready before that worker is stopped (a hostile
 * text must not stall every later preview). The time a worker takes to load does not count.
 */
export const PARSE_LIMIT_MS = 10_000;
/** How long a text waits for a worker still loading before it is parsed on the page instead. */
export const WORKER_WAIT_MS = 2_000;
/**
 * How long a worker may take to load before the texts that wait for it (too long for the page)
 * fail with a message; the worker goes on loading and takes the next text once it is ready.
 */
export const WORKER_LOAD_LIMIT_MS = 120_000;
/** The longest text parsed on the page: tens of milliseconds of the page's time at most. */
export const PAGE_PARSE_MAX_CHARS = 50_000;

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
  /** Already timed out once: asked again of a fresh worker, never moved to the page. */
  retried: boolean;
}

type Timer = ReturnType<typeof setTimeout>;

const startPreviewWorker = (): PreviewWorker => new Worker(new URL("./preview.worker.ts", import.meta.url), { type: "module" });

/** Parses on the page, for texts short enough not to hold it up. */
function parseOnPage(text: string): Promise<string[]> {
  if (text.length > PAGE_PARSE_MAX_CHARS) return Promise.reject(new PreviewFailure(PREVIEW_TOO_LONG_FOR_PAGE));
  return Promise.resolve().then(() => markdownPieces(text));
}

/**
 * Parses in a worker of this preview's own. The worker says when it is ready, and a text is
 * handed to it only then; the parse limit counts from there, so a worker script that is slow to
 * arrive never makes a parse time out. A text that waited `WORKER_WAIT_MS` for a loading worker
 * is parsed on the page when it is short enough (later ones too, until the worker is ready);
 * a longer one keeps waiting. A parse that runs past `PARSE_LIMIT_MS` stops its worker and is
 * asked once more of a fresh one; a second time fails. Where no worker can be started or it fails
 * to load, short texts are parsed on the page and longer ones fail. The worker has one text at a
 * time: a text asked for meanwhile waits, and a newer one replaces it (the replaced parse fails),
 * so a note that takes long to parse never builds up a queue of stale texts. Failures a person
 * should read are `PreviewFailure`s.
 */
export function workerParser(
  startWorker: () => PreviewWorker = startPreviewWorker,
  timers: { set: (run: () => void, ms: number) => Timer; clear: (timer: Timer) => void } = {
    set: (run, ms) => setTimeout(run, ms),
    clear: (timer) => clearTimeout(timer),
  },
): { parse: (text: string) => Promise<string[]>; dispose: () => void } {
  let worker: PreviewWorker | null = null;
  let ready = false;
  let broken = false;
  let nextId = 0;
  /** The text the worker has, with the limit of its parse. */
  let running: (Asked & { id: number; limit: Timer }) | null = null;
  /** The newest text asked for while the worker was busy or still loading. */
  let queued: Asked | null = null;
  /** Runs out while the queued text waits for a loading worker. */
  let waitTimer: Timer | null = null;
  /** The worker took longer than `WORKER_WAIT_MS` to load: short texts go to the page until it is ready. */
  let loadingSlowly = false;
  /** The worker took longer than `WORKER_LOAD_LIMIT_MS` to load: texts that would wait for it fail. */
  let loadOverdue = false;
  let loadTimer: Timer | null = null;

  const clearWait = () => {
    if (waitTimer !== null) timers.clear(waitTimer);
    waitTimer = null;
  };
  /** The worker is no longer waited for to load: it is ready, or stopped. */
  const endLoadWait = () => {
    loadOverdue = false;
    if (loadTimer !== null) timers.clear(loadTimer);
    loadTimer = null;
  };
  const stopWorker = () => {
    worker?.terminate();
    worker = null;
    ready = false;
    endLoadWait();
  };
  /** Stops the worker and hands back the parses it had or was to have, with their timers cleared. */
  const takeParses = (): Asked[] => {
    const left = [running, queued].filter((asked): asked is NonNullable<typeof asked> => asked !== null);
    if (running) timers.clear(running.limit);
    running = null;
    queued = null;
    stopWorker();
    clearWait();
    return left;
  };
  /** Ends every parse with `failure`, the worker with them. */
  const stop = (failure: Error) => {
    for (const asked of takeParses()) asked.reject(failure);
  };
  const toPage = (asked: Asked) => parseOnPage(asked.text).then(asked.resolve, asked.reject);
  /** Moves the queued text on: to the worker once it is ready and free, or to the page. */
  const pump = () => {
    const asked = queued;
    if (!asked || running) return;
    if (!start()) {
      queued = null;
      return void toPage(asked);
    }
    if (!ready) {
      if (asked.retried || asked.text.length > PAGE_PARSE_MAX_CHARS) {
        if (!loadOverdue) return;
        queued = null;
        return void asked.reject(new PreviewFailure(PREVIEW_WORKER_NOT_LOADED));
      }
      if (loadingSlowly) {
        queued = null;
        return void toPage(asked);
      }
      waitTimer ??= timers.set(() => {
        waitTimer = null;
        loadingSlowly = true;
        pump();
      }, WORKER_WAIT_MS);
      return;
    }
    queued = null;
    clearWait();
    const id = ++nextId;
    running = { ...asked, id, limit: timers.set(() => timedOut(id), PARSE_LIMIT_MS) };
    worker!.postMessage({ id, text: asked.text } satisfies PreviewRequest);
  };
  const timedOut = (id: number) => {
    const late = running;
    if (!late || late.id !== id) return;
    running = null;
    stopWorker();
    if (late.retried) late.reject(new PreviewFailure(PREVIEW_TOO_SLOW));
    else if (queued) late.reject(new Error("a newer text took over"));
    else queued = { text: late.text, resolve: late.resolve, reject: late.reject, retried: true };
    pump();
  };
  const start = (): PreviewWorker | null => {
    if (worker || broken) return worker;
    try {
      worker = startWorker();
    } catch {
      broken = true;
      return null;
    }
    worker.onmessage = (event: MessageEvent<PreviewMessage>) => {
      const message = event.data;
      if ("ready" in message) {
        ready = true;
        loadingSlowly = false;
        endLoadWait();
        return pump();
      }
      const done = running;
      if (!done || done.id !== message.id) return;
      running = null;
      timers.clear(done.limit);
      if (Array.isArray(message.pieces)) done.resolve(message.pieces);
      else done.reject(new PreviewFailure(message.error ?? "the Markdown could not be read"));
      pump();
    };
    loadTimer = timers.set(() => {
      loadTimer = null;
      loadOverdue = true;
      pump();
    }, WORKER_LOAD_LIMIT_MS);
    worker.onerror = () => {
      broken = true;
      for (const asked of takeParses()) void toPage(asked);
    };
    return worker;
  };
  return {
    parse(text) {
      return new Promise<string[]>((resolve, reject) => {
        queued?.reject(new Error("a newer text took over"));
        queued = { text, resolve, reject, retried: false };
        pump();
      });
    },
    dispose() {
      stop(new Error("preview closed"));
    },
  };
}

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
