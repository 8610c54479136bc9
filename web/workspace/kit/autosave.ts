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
 * went to the outbox and shows as saved later; `settled` turns it into what the outbox did.
 *
 * A failed write is tried again while the editor is open, with the latest text: after 2 s,
 * doubling up to 30 s, and at once when the browser comes back online or the window regains
 * focus. A failure that would only repeat itself (a 4xx such as 403 or 404) is not retried.
 * `onError` hears of the first failure, not of every retry that fails again.
 */
import { signal, type ReadonlySignal } from "@preact/signals";
import { retryDelayMs, worthRetrying } from "../../core/outboxReplay";
import { afterNextPaint } from "./afterPaint";

/** The longest pause between two tries of a failed save while the editor is open. */
export const SAVE_RETRY_CAP_MS = 30_000;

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
  /** Whether a failed write is tried again (default: transport failures and statuses a later try could change). */
  retryable?: (error: unknown) => boolean;
  /** Where "online" and "focus" come from (default: the window). */
  events?: Pick<EventTarget, "addEventListener" | "removeEventListener"> | null;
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
  /**
   * The outbox finished a write this autosave left "queued": "saved" (or "error" when refused)
   * shows, unless the person changed the text since or `text` is not the latest text.
   */
  settled(outcome: "saved" | "error", text?: string): void;
  /**
   * The editor took the service's text over the person's (the file changed elsewhere): the
   * text not yet written was made on the old text, so it is dropped (its keep too), and
   * `text` counts as written (a failed write's error gives way to "saved").
   */
  replaced(text: string): void;
  dispose(): Promise<void>;
}

function pageEvents(): AutosaveDeps["events"] {
  return typeof window !== "undefined" && typeof window.addEventListener === "function" ? window : null;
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
  let disposing = false;
  let cancelKeep: (() => void) | null = null;
  const retryable = deps.retryable ?? worthRetrying;
  const events = deps.events !== undefined ? deps.events : pageEvents();
  let failures = 0;
  let retryTimer: ReturnType<typeof setTimeout> | undefined;
  /** The next write is a retry: its failure is not announced again (the indicator still says so). */
  let retrying = false;

  const clearTimer = () => {
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
  };

  const retryNow = () => {
    stopRetry();
    if (disposing || !dirty) return;
    retrying = true;
    void save();
  };

  function stopRetry(): void {
    if (retryTimer === undefined) return;
    clearTimeout(retryTimer);
    retryTimer = undefined;
    events?.removeEventListener("online", retryNow);
    events?.removeEventListener("focus", retryNow);
  }

  const scheduleRetry = () => {
    stopRetry();
    failures += 1;
    retryTimer = setTimeout(retryNow, retryDelayMs(failures, SAVE_RETRY_CAP_MS));
    events?.addEventListener("online", retryNow);
    events?.addEventListener("focus", retryNow);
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
    const isRetry = retrying;
    retrying = false;
    setState("saving");
    try {
      const outcome = await deps.write(text);
      failures = 0;
      if (writeAgain) {
        writeAgain = false;
        return writeNow();
      }
      setState(dirty ? "idle" : outcome === "queued" ? "queued" : "saved");
    } catch (error) {
      dirty = true;
      writeAgain = false;
      setState("error");
      if (!disposing && retryable(error)) scheduleRetry();
      if (!isRetry) deps.onError?.(error);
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
      // The quiet period's write replaces a pending retry; the pauses keep growing until one succeeds.
      stopRetry();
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
    settled(outcome, text) {
      if (state.peek() !== "queued" || dirty || inFlight) return;
      if (text !== undefined && text !== resolve()) return;
      setState(outcome);
    },
    replaced(text) {
      cancelKeep?.();
      cancelKeep = null;
      clearTimer();
      stopRetry();
      latest = text;
      dirty = false;
      writeAgain = false;
      // The failed text is not to be written any more: what shows is on the service.
      if (state.peek() === "error") setState("saved");
    },
    async dispose() {
      disposing = true;
      stopRetry();
      keepNow();
      clearTimer();
      await save();
      while (inFlight) await inFlight;
      disposed = true;
      if (holdTimer !== undefined) clearTimeout(holdTimer);
    },
  };
}
