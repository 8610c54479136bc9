/**
 * Autosave for one document: every change restarts a quiet-period timer and only its expiry
 * writes, always with the latest text. One write is in flight at a time; a change that
 * arrives during a write is written once more after it. "saved" is shown only when the text
 * on screen is the text that was written. `flush()` writes pending text at once (leaving the
 * editor, page hide) and `dispose()` flushes and stops. While `canWrite()` is false (the
 * document's read failed) nothing is ever written. `keep` receives the latest text (the
 * durable local copy) in the task after the frame that shows a change, once per frame, so
 * keeping a long text never delays the keystroke's paint; a pending keep runs at once when a
 * write starts and on `flush()`, `keepNow()` and `dispose()`. A write that resolves "queued"
 * went to the outbox and shows as saved later.
 */
import { signal, type ReadonlySignal } from "@preact/signals";
import { afterNextPaint } from "./afterPaint";

export type SaveState = "idle" | "saving" | "saved" | "queued" | "error";

export interface AutosaveDeps {
  /** Resolves "queued" when the text was put into the outbox to be sent later. */
  write: (text: string) => Promise<void | "queued">;
  /** Called with the latest text after the frame that shows a change (see above). */
  keep?: (text: string) => void;
  delayMs: number;
  /** How long "saved" stays before the indicator returns to idle. */
  savedHoldMs?: number;
  canWrite?: () => boolean;
  onError?: (error: unknown) => void;
}

export interface Autosave {
  readonly state: ReadonlySignal<SaveState>;
  /**
   * Records the latest text and restarts the quiet period. A function is called only when the
   * write happens, so a large document is serialised once per write rather than once per change.
   */
  change(text: string | (() => string)): void;
  /** Writes pending text now; resolves when no write is in flight. */
  flush(): Promise<void>;
  /** Keeps the latest change now when its keep is still to come (page hide). */
  keepNow(): void;
  /** Whether there is text not yet written. */
  pending(): boolean;
  /** The latest text (written or not). */
  latestText(): string;
  /** Whether the last write failed and its text is still unwritten. */
  failed(): boolean;
  dispose(): Promise<void>;
}

export function createAutosave(deps: AutosaveDeps): Autosave {
  const state = signal<SaveState>("idle");
  const savedHoldMs = deps.savedHoldMs ?? 1500;
  const canWrite = deps.canWrite ?? (() => true);
  let latest: string | (() => string) = "";
  let dirty = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let holdTimer: ReturnType<typeof setTimeout> | undefined;
  let inFlight: Promise<void> | null = null;
  let writeAgain = false;
  let disposed = false;
  let cancelKeep: (() => void) | null = null;

  const clearTimer = () => {
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
  };

  const setState = (next: SaveState) => {
    if (holdTimer !== undefined) clearTimeout(holdTimer);
    holdTimer = undefined;
    state.value = next;
    if (next === "saved" && !disposed) {
      holdTimer = setTimeout(() => {
        holdTimer = undefined;
        if (state.peek() === "saved") state.value = "idle";
      }, savedHoldMs);
    }
  };

  const keepNow = () => {
    if (!cancelKeep) return;
    cancelKeep();
    cancelKeep = null;
    deps.keep?.(resolve());
  };

  const writeNow = async (): Promise<void> => {
    keepNow();
    const text = typeof latest === "function" ? latest() : latest;
    latest = text;
    dirty = false;
    setState("saving");
    try {
      const outcome = await deps.write(text);
      if (writeAgain) {
        writeAgain = false;
        return writeNow();
      }
      setState(dirty ? "idle" : outcome === "queued" ? "queued" : "saved");
    } catch (error) {
      dirty = true;
      writeAgain = false;
      setState("error");
      deps.onError?.(error);
    }
  };

  const save = (): Promise<void> => {
    if (!dirty || !canWrite()) return inFlight ?? Promise.resolve();
    if (inFlight) {
      writeAgain = true;
      return inFlight;
    }
    const run = writeNow().finally(() => {
      inFlight = null;
    });
    inFlight = run;
    return run;
  };

  const resolve = (): string => {
    if (typeof latest === "function") latest = latest();
    return latest;
  };

  return {
    state,
    change(text) {
      if (disposed) return;
      latest = text;
      if (deps.keep && !cancelKeep) cancelKeep = afterNextPaint(keepNow);
      dirty = true;
      clearTimer();
      timer = setTimeout(() => {
        timer = undefined;
        void save();
      }, deps.delayMs);
    },
    async flush() {
      keepNow();
      clearTimer();
      await save();
      // A write that was in flight may have been followed by another one.
      while (inFlight) await inFlight;
    },
    keepNow,
    pending() {
      return dirty || inFlight !== null;
    },
    latestText: resolve,
    failed() {
      return dirty && state.peek() === "error";
    },
    async dispose() {
      keepNow();
      clearTimer();
      await save();
      while (inFlight) await inFlight;
      disposed = true;
      if (holdTimer !== undefined) clearTimeout(holdTimer);
    },
  };
}
