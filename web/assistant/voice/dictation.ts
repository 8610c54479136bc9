/**
 * Continuous dictation for the Presence sidebar: one dictation at a time, the recogniser
 * reopened 120 ms after each end until `stopDictation`, and the microphone level meter running
 * alongside.
 *
 * A refusal ("not-allowed", "service-not-allowed") ends dictation at once. Other errors end only
 * the current recogniser, which is replaced; but after `maxFailedRuns` recognisers in a row
 * ended with an error and no result, dictation gives up and reports the last error, instead of
 * reopening a broken recogniser forever. Each recogniser carries the dictation's generation, so
 * events of a stopped dictation never reach a newer one.
 */
import { startLevelMeter, stopLevelMeter } from "./audioLevel";
import { recognitionConstructor, recognitionLanguage, splitResults, type Recognizer, type RecognizerConstructor } from "./recognition";

export const restartDelayMs = 120;
export const maxFailedRuns = 3;

const refusals = new Set(["not-allowed", "service-not-allowed"]);

export interface DictationCallbacks {
  /** The whole transcript so far: the final text and the words still being recognised. */
  onText: (text: string) => void;
  /** Dictation ended by itself; receives the error that ended it. */
  onEnd?: (error: string) => void;
}

export interface DictationDeps {
  recognizer: () => RecognizerConstructor | null;
  startMeter: () => void;
  stopMeter: () => void;
  setTimer: (callback: () => void, ms: number) => unknown;
  clearTimer: (handle: unknown) => void;
}

const browserDeps: DictationDeps = {
  recognizer: recognitionConstructor,
  startMeter: () => void startLevelMeter(),
  stopMeter: stopLevelMeter,
  setTimer: (cb, ms) => setTimeout(cb, ms),
  clearTimer: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
};

/** Joins the final text so far with a new final piece. */
export function appendFinal(finalText: string, piece: string): string {
  return (finalText + " " + piece).trim();
}

/** What the person sees while dictating: the final words, then the ones still being recognised. */
export function transcriptOf(finalText: string, interim: string): string {
  return (interim !== "" ? finalText + " " + interim : finalText).trim();
}

export function createDictation(deps: DictationDeps = browserDeps) {
  let active = false;
  let generation = 0;
  let current: Recognizer | null = null;
  let finalText = "";
  let callbacks: DictationCallbacks | null = null;
  let restartTimer: unknown = null;
  let failedRuns = 0;

  function finish(error: string): void {
    const cb = callbacks;
    stop();
    cb?.onEnd?.(error);
  }

  function open(run: number): void {
    if (!active || run !== generation) return;
    const Ctor = deps.recognizer();
    if (!Ctor) return finish("unsupported");
    let rec: Recognizer;
    let heard = false;
    let lastError = "";
    const mine = () => run === generation && current === rec;
    try {
      rec = new Ctor();
    } catch {
      return finish("unsupported");
    }
    rec.lang = recognitionLanguage();
    rec.interimResults = true;
    rec.continuous = true;
    rec.maxAlternatives = 1;
    rec.onresult = (event) => {
      if (!mine()) return;
      heard = true;
      failedRuns = 0;
      const { final, interim } = splitResults(event);
      if (final !== "") finalText = appendFinal(finalText, final);
      callbacks?.onText(transcriptOf(finalText, interim.trim()));
    };
    rec.onerror = (event) => {
      if (!mine()) return;
      const name = event?.error || "error";
      if (refusals.has(name)) return finish(name);
      lastError = name;
    };
    rec.onend = () => {
      if (!mine()) return;
      current = null;
      if (lastError !== "" && !heard) {
        failedRuns += 1;
        if (failedRuns >= maxFailedRuns) return finish(lastError);
      }
      scheduleOpen(run);
    };
    current = rec;
    try {
      rec.start();
    } catch {
      // A recogniser that cannot start counts as a failed run, and is retried like one.
      current = null;
      failedRuns += 1;
      if (failedRuns >= maxFailedRuns) return finish("start-failed");
      scheduleOpen(run);
    }
  }

  function scheduleOpen(run: number): void {
    restartTimer = deps.setTimer(() => {
      restartTimer = null;
      open(run);
    }, restartDelayMs);
  }

  function start(cb: DictationCallbacks): boolean {
    if (!deps.recognizer()) return false;
    if (active) stop();
    active = true;
    generation += 1;
    finalText = "";
    failedRuns = 0;
    callbacks = cb;
    deps.startMeter();
    open(generation);
    return active;
  }

  function stop(): string {
    const wasActive = active;
    active = false;
    generation += 1;
    if (restartTimer !== null) deps.clearTimer(restartTimer);
    restartTimer = null;
    const rec = current;
    current = null;
    if (rec) {
      try {
        rec.stop();
      } catch {
        /* already ended */
      }
      try {
        rec.abort();
      } catch {
        /* already ended */
      }
    }
    if (wasActive) deps.stopMeter();
    callbacks = null;
    const text = finalText.trim();
    finalText = "";
    return text;
  }

  return { start, stop, isActive: () => active };
}

const pageDictation = createDictation();

/** Starts dictation; false when the page has no speech recognition. */
export function startDictation(onText: (text: string) => void, onEnd?: (error: string) => void): boolean {
  return pageDictation.start(onEnd ? { onText, onEnd } : { onText });
}

/** Ends dictation and returns the final transcript ("" when none); words still being recognised are dropped. */
export function stopDictation(): string {
  return pageDictation.stop();
}

export function dictationActive(): boolean {
  return pageDictation.isActive();
}
