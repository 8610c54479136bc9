/**
 * The meeting capture engine as a pure state machine: `step(state, event)` returns the next
 * state and the effects to perform, as plain data. `MeetingCapture.ts` performs them (starts
 * recognisers, keeps the one restart timer, runs the silence check, calls back the view).
 *
 * Recognition runs in cycles of one utterance each. Every start, resume, pause, stop and
 * failure increases the generation `gen`; every event of a recognition cycle carries the
 * generation it was started with and is ignored once that is no longer current. A reconnection
 * keeps the generation of the cycle that failed.
 *
 * Pause and stop do not cut off the utterance in progress: its recogniser is asked to finish
 * and its final text is still taken for a short grace period (`closingGen`), then it is aborted.
 */
import type { ContainerResult } from "../../assistant/voice";
import type { TranscriptSegment } from "../meetingRecords";

export type CaptureStatus = "idle" | "listening" | "paused" | "reconnecting" | "no-audio" | "error";

export const RESTART_DELAY_MS = 300;
export const RECONNECT_DELAY_MS = 800;
export const SILENCE_CHECK_MS = 1_000;
export const SILENCE_HINT_MS = 20_000;
export const SILENCE_STOP_MS = 900_000;
/** How long a paused or stopped capture still accepts the final text of the utterance in progress. */
export const FINAL_GRACE_MS = 1_500;

export const MIC_DENIED_MESSAGE = "Microphone permission was denied. Enable mic access to capture the meeting.";
export const BROWSER_UNAVAILABLE_MESSAGE = "Speech recognition is unavailable in this browser.";
export const DEVICE_UNAVAILABLE_MESSAGE = "Speech recognition is unavailable on this device.";

export interface CaptureState {
  status: CaptureStatus;
  /** Capture is wanted: from a start or resume until the next pause, stop or failure. */
  active: boolean;
  /** The page runs inside the mobile container. */
  inContainer: boolean;
  /** Recognition runs through the container's one-shot recogniser. */
  native: boolean;
  gen: number;
  /** Time of the first start; 0 before it. */
  startedAt: number;
  /** Elapsed time fixed by a stop; -1 while not stopped. */
  frozenElapsed: number;
  lastFinalAt: number;
  hintShown: boolean;
  speaker: string;
  /** The current recognition cycle reported an error. */
  cycleError: boolean;
  /** Generation of a recogniser finishing after a pause or stop, whose final text still counts. */
  closingGen: number | null;
}

export type TimerAction = "restart" | "reconnect";

export type CaptureEvent =
  | { type: "start"; now: number; inContainer: boolean; recognitionAvailable: boolean }
  | { type: "pause" }
  | { type: "resume"; now: number }
  | { type: "stop"; now: number }
  | { type: "setSpeaker"; label: string }
  | { type: "partial"; gen: number; text: string }
  | { type: "utteranceFinal"; gen: number; text: string; now: number }
  | { type: "recognizerError"; gen: number; code: string }
  | { type: "recognizerEnd"; gen: number }
  | { type: "listenerStartFailed"; gen: number }
  | { type: "containerResult"; gen: number; result: ContainerResult; now: number }
  | { type: "timerDue"; gen: number; action: TimerAction }
  | { type: "silenceTick"; now: number }
  | { type: "graceOver"; gen: number };

export type CaptureEffect =
  | { type: "state"; status: CaptureStatus }
  | { type: "error"; message: string }
  | { type: "partial"; text: string }
  | { type: "segment"; segment: TranscriptSegment }
  /** Starts a browser recogniser for one utterance. */
  | { type: "listen"; gen: number }
  /** Asks the container's recogniser for one utterance. */
  | { type: "recognizeInContainer"; gen: number }
  /** Replaces the one pending timer. */
  | { type: "schedule"; gen: number; action: TimerAction; delayMs: number }
  | { type: "cancelTimer" }
  | { type: "silenceCheck"; on: boolean }
  /** Asks the current recogniser to finish its utterance; it is aborted after `graceMs`. */
  | { type: "finishRecognizer"; gen: number; graceMs: number }
  /** Aborts every recogniser at once (current and finishing). */
  | { type: "abortRecognizer" }
  /** The capture stopped itself after the long silence. */
  | { type: "stoppedForSilence" };

export interface StepResult {
  state: CaptureState;
  effects: CaptureEffect[];
}

export function initialCaptureState(): CaptureState {
  return {
    status: "idle",
    active: false,
    inContainer: false,
    native: false,
    gen: 0,
    startedAt: 0,
    frozenElapsed: -1,
    lastFinalAt: 0,
    hintShown: false,
    speaker: "Me",
    cycleError: false,
    closingGen: null,
  };
}

/** Milliseconds shown by the clock: frozen by a stop, else wall time since the first start. */
export function elapsedOf(state: CaptureState, now: number): number {
  if (state.frozenElapsed >= 0) return state.frozenElapsed;
  if (state.startedAt === 0) return 0;
  return Math.max(0, now - state.startedAt);
}

/** Accumulates the next state and its effects; each helper mirrors one step of the engine. */
class Step {
  readonly effects: CaptureEffect[] = [];
  constructor(public s: CaptureState) {}

  set(patch: Partial<CaptureState>): void {
    this.s = { ...this.s, ...patch };
  }

  /** Changes the status, reporting it only when it differs. */
  status(status: CaptureStatus): void {
    if (this.s.status === status) return;
    this.set({ status });
    this.effects.push({ type: "state", status });
  }

  current(gen: number): boolean {
    return this.s.active && gen === this.s.gen;
  }

  /** Starts the next recognition of generation `gen`, by the recogniser in use. */
  runCycle(gen: number): void {
    this.set({ cycleError: false });
    this.effects.push(this.s.native ? { type: "recognizeInContainer", gen } : { type: "listen", gen });
  }

  reconnect(gen: number): void {
    if (!this.current(gen)) return;
    this.status("reconnecting");
    this.effects.push({ type: "schedule", gen, action: "reconnect", delayMs: RECONNECT_DELAY_MS });
  }

  /** Ends listening: the generation moves on, the timer and the silence check stop. */
  halt(): void {
    this.set({ active: false, gen: this.s.gen + 1 });
    this.effects.push({ type: "cancelTimer" }, { type: "silenceCheck", on: false });
  }

  /** Halts and lets the utterance in progress finish within the grace period. */
  haltGracefully(): void {
    const finishing = this.s.gen;
    this.halt();
    this.set({ closingGen: finishing });
    this.effects.push({ type: "finishRecognizer", gen: finishing, graceMs: FINAL_GRACE_MS });
  }

  fatal(message: string): void {
    this.halt();
    this.set({ closingGen: null });
    this.effects.push({ type: "abortRecognizer" }, { type: "error", message });
    this.status("error");
  }

  stop(now: number): void {
    this.haltGracefully();
    if (this.s.frozenElapsed < 0) this.set({ frozenElapsed: this.s.startedAt === 0 ? 0 : Math.max(0, now - this.s.startedAt) });
    this.status("idle");
  }

  finishedUtterance(raw: string, now: number): void {
    const text = raw.trim();
    if (text === "") return;
    this.set({ lastFinalAt: now });
    if (this.s.hintShown) {
      this.set({ hintShown: false });
      if (this.s.active) this.status("listening");
    }
    const ts = this.s.startedAt === 0 ? 0 : Math.max(0, Math.round(now - this.s.startedAt));
    this.effects.push({ type: "segment", segment: { speaker: this.s.speaker, text, ts } });
  }

  webError(gen: number, code: string): void {
    const lower = code.toLowerCase();
    if (lower.includes("not-allowed") || lower.includes("denied")) return this.fatal(MIC_DENIED_MESSAGE);
    if (lower === "unsupported" || lower.includes("unavailable")) {
      if (!this.s.inContainer) return this.fatal(BROWSER_UNAVAILABLE_MESSAGE);
      this.set({ native: true });
    }
    this.reconnect(gen);
  }
}

export function step(state: CaptureState, event: CaptureEvent): StepResult {
  const t = new Step(state);
  switch (event.type) {
    case "start": {
      if (state.active) break;
      t.set({
        active: true,
        frozenElapsed: -1,
        startedAt: state.startedAt === 0 ? event.now : state.startedAt,
        lastFinalAt: event.now,
        hintShown: false,
        inContainer: event.inContainer,
        native: event.inContainer,
      });
      if (state.closingGen !== null) {
        t.set({ closingGen: null });
        t.effects.push({ type: "abortRecognizer" });
      }
      if (!t.s.native && !event.recognitionAvailable) {
        t.fatal(BROWSER_UNAVAILABLE_MESSAGE);
        break;
      }
      t.effects.push({ type: "silenceCheck", on: true });
      t.status("listening");
      t.set({ gen: t.s.gen + 1 });
      t.runCycle(t.s.gen);
      break;
    }
    case "pause":
      if (state.status === "paused" || !state.active) break;
      t.haltGracefully();
      t.status("paused");
      break;
    case "resume":
      if (state.active || state.status === "idle") break;
      t.set({ active: true, lastFinalAt: event.now, hintShown: false });
      if (state.closingGen !== null) {
        // A new recogniser cannot listen while the old one finishes.
        t.set({ closingGen: null });
        t.effects.push({ type: "abortRecognizer" });
      }
      t.effects.push({ type: "silenceCheck", on: true });
      t.status("listening");
      t.set({ gen: t.s.gen + 1 });
      t.runCycle(t.s.gen);
      break;
    case "stop":
      if (state.status === "idle" && !state.active) {
        if (state.frozenElapsed < 0) t.set({ frozenElapsed: state.startedAt === 0 ? 0 : Math.max(0, event.now - state.startedAt) });
        break;
      }
      if (state.active) t.stop(event.now);
      else {
        // Paused or failed: nothing listens any more; only the clock freezes.
        if (state.frozenElapsed < 0) t.set({ frozenElapsed: state.startedAt === 0 ? 0 : Math.max(0, event.now - state.startedAt) });
        t.set({ gen: state.gen + 1 });
        t.status("idle");
      }
      break;
    case "setSpeaker": {
      const label = event.label.trim();
      if (label !== "") t.set({ speaker: label });
      break;
    }
    case "partial":
      if (t.current(event.gen)) t.effects.push({ type: "partial", text: event.text });
      break;
    case "utteranceFinal":
      if (event.gen === state.gen || event.gen === state.closingGen) t.finishedUtterance(event.text, event.now);
      break;
    case "recognizerError":
      if (event.gen !== state.gen) break;
      t.set({ cycleError: true });
      t.webError(event.gen, event.code);
      break;
    case "recognizerEnd":
      if (event.gen === state.closingGen) {
        t.set({ closingGen: null });
        break;
      }
      if (!t.current(event.gen) || state.cycleError) break;
      if (state.status !== "listening" && state.status !== "no-audio") t.status("listening");
      t.effects.push({ type: "schedule", gen: event.gen, action: "restart", delayMs: RESTART_DELAY_MS });
      break;
    case "listenerStartFailed":
      if (!state.cycleError) t.reconnect(event.gen);
      break;
    case "containerResult": {
      if (!t.current(event.gen)) break;
      const result = event.result;
      if ("denied" in result) t.fatal(MIC_DENIED_MESSAGE);
      else if ("unavailable" in result) t.fatal(DEVICE_UNAVAILABLE_MESSAGE);
      else {
        if ("text" in result && typeof result.text === "string") t.finishedUtterance(result.text, event.now);
        t.effects.push({ type: "schedule", gen: event.gen, action: "restart", delayMs: RESTART_DELAY_MS });
      }
      break;
    }
    case "timerDue":
      if (!t.current(event.gen)) break;
      if (event.action === "reconnect") t.status("listening");
      t.runCycle(event.gen);
      break;
    case "silenceTick": {
      if (!state.active) break;
      const silence = event.now - state.lastFinalAt;
      if (silence >= SILENCE_STOP_MS) {
        t.status("no-audio");
        t.stop(event.now);
        t.effects.push({ type: "stoppedForSilence" });
      } else if (silence >= SILENCE_HINT_MS && !state.hintShown) {
        t.set({ hintShown: true });
        if (state.status === "listening") t.status("no-audio");
      }
      break;
    }
    case "graceOver":
      if (event.gen !== state.closingGen) break;
      t.set({ closingGen: null });
      t.effects.push({ type: "abortRecognizer" });
      break;
  }
  return { state: t.s, effects: t.effects };
}
