/**
 * `MeetingCapture`: keeps speech recognition running for as long as a meeting is captured and
 * turns each finished utterance into a transcript segment. The decisions are the pure
 * `step` of captureMachine.ts; this class performs its effects through injected deps (the
 * listener factory, the container recogniser, a clock, timers and `sendSegment`).
 *
 * Events are handled one at a time: an event raised while another is being handled (a
 * recogniser that reports an error from inside its start, a callback that pauses) waits its
 * turn, so the machine always sees the state its previous step left.
 */
import {
  SpeechListener,
  isMobileContainer,
  recognizeInContainer,
  speechRecognitionAvailable,
  type ContainerResult,
  type ListenerHandlers,
} from "../../assistant/voice";
import {
  SILENCE_CHECK_MS,
  elapsedOf,
  initialCaptureState,
  step,
  type CaptureEffect,
  type CaptureEvent,
  type CaptureState,
  type CaptureStatus,
} from "./captureMachine";
import type { TranscriptSegment } from "../meetingRecords";

export interface CaptureCallbacks {
  onState?: (status: CaptureStatus) => void;
  onError?: (message: string) => void;
  onFinal?: (segment: TranscriptSegment) => void;
  onPartial?: (text: string) => void;
  /** The capture stopped itself after the long silence. */
  onSilenceStop?: () => void;
}

/** One utterance of the browser recogniser, as `SpeechListener` offers it. */
export interface UtteranceListener {
  start(handlers: ListenerHandlers): boolean;
  /** Ends the utterance; its final text still arrives. */
  stop(): void;
  abort(): void;
}

export interface CaptureDeps {
  /** Hands a finished segment over for delivery to the service. */
  sendSegment: (segment: TranscriptSegment) => void;
  makeListener?: () => UtteranceListener;
  recognitionAvailable?: () => boolean;
  isMobileContainer?: () => boolean;
  recognizeInContainer?: () => Promise<ContainerResult>;
  now?: () => number;
}

type Resolved = Required<CaptureDeps>;

function resolveDeps(deps: CaptureDeps): Resolved {
  return {
    makeListener: () => new SpeechListener(),
    recognitionAvailable: speechRecognitionAvailable,
    isMobileContainer,
    recognizeInContainer,
    now: () => Date.now(),
    ...deps,
  };
}

interface OpenListener {
  gen: number;
  listener: UtteranceListener;
}

function quietly(action: () => void): void {
  try {
    action();
  } catch {
    /* the recogniser has ended already */
  }
}

export class MeetingCapture {
  readonly meetingId: string;
  private readonly cb: CaptureCallbacks;
  private readonly deps: Resolved;
  private s: CaptureState = initialCaptureState();
  private readonly pending: CaptureEvent[] = [];
  private handling = false;
  private rec: OpenListener | null = null;
  /** A recogniser finishing its utterance after a pause or stop. */
  private finishing: OpenListener | null = null;
  private restartTimer: ReturnType<typeof setTimeout> | undefined;
  private graceTimer: ReturnType<typeof setTimeout> | undefined;
  private silenceTimer: ReturnType<typeof setInterval> | undefined;
  private settleWaiters: Array<() => void> = [];
  private disposed = false;

  constructor(meetingId: string, callbacks: CaptureCallbacks, deps: CaptureDeps) {
    this.meetingId = meetingId;
    this.cb = callbacks;
    this.deps = resolveDeps(deps);
  }

  get state(): CaptureStatus {
    return this.s.status;
  }

  get speaker(): string {
    return this.s.speaker;
  }

  get elapsedMs(): number {
    return elapsedOf(this.s, this.deps.now());
  }

  setSpeaker(label: string): void {
    this.dispatch({ type: "setSpeaker", label });
  }

  start(): void {
    this.dispatch({
      type: "start",
      now: this.deps.now(),
      inContainer: this.deps.isMobileContainer(),
      recognitionAvailable: this.deps.recognitionAvailable(),
    });
  }

  pause(): void {
    this.dispatch({ type: "pause" });
  }

  resume(): void {
    this.dispatch({ type: "resume", now: this.deps.now() });
  }

  stop(): void {
    this.dispatch({ type: "stop", now: this.deps.now() });
  }

  /** Resolves once no recogniser is finishing an utterance (after a pause or stop, within the grace period). */
  settled(): Promise<void> {
    if (this.finishing === null) return Promise.resolve();
    return new Promise((resolve) => this.settleWaiters.push(resolve));
  }

  /** Stops, aborts every recogniser and clears every timer; later calls do nothing. */
  dispose(): void {
    if (this.disposed) return;
    this.stop();
    this.disposed = true;
    this.abortAll();
    this.clearRestart();
    this.setSilenceCheck(false);
  }

  private dispatch(event: CaptureEvent): void {
    if (this.disposed) return;
    this.pending.push(event);
    if (this.handling) return;
    this.handling = true;
    try {
      for (let next = this.pending.shift(); next; next = this.pending.shift()) {
        const { state, effects } = step(this.s, next);
        this.s = state;
        for (const effect of effects) this.perform(effect);
      }
    } finally {
      this.handling = false;
    }
  }

  private perform(effect: CaptureEffect): void {
    switch (effect.type) {
      case "state":
        this.cb.onState?.(effect.status);
        break;
      case "error":
        this.cb.onError?.(effect.message);
        break;
      case "partial":
        this.cb.onPartial?.(effect.text);
        break;
      case "segment":
        this.cb.onFinal?.(effect.segment);
        this.deps.sendSegment(effect.segment);
        break;
      case "listen":
        this.listen(effect.gen);
        break;
      case "recognizeInContainer":
        this.recognizeOnce(effect.gen);
        break;
      case "schedule":
        this.clearRestart();
        this.restartTimer = setTimeout(() => {
          this.restartTimer = undefined;
          this.dispatch({ type: "timerDue", gen: effect.gen, action: effect.action });
        }, effect.delayMs);
        break;
      case "cancelTimer":
        this.clearRestart();
        break;
      case "silenceCheck":
        this.setSilenceCheck(effect.on);
        break;
      case "finishRecognizer":
        this.finish(effect.gen, effect.graceMs);
        break;
      case "abortRecognizer":
        this.abortAll();
        break;
      case "stoppedForSilence":
        this.cb.onSilenceStop?.();
        break;
    }
  }

  private listen(gen: number): void {
    const listener = this.deps.makeListener();
    const open: OpenListener = { gen, listener };
    this.rec = open;
    const started = listener.start({
      onPartial: (text) => this.dispatch({ type: "partial", gen, text }),
      onFinal: (text) => this.dispatch({ type: "utteranceFinal", gen, text, now: this.deps.now() }),
      onError: (code) => this.dispatch({ type: "recognizerError", gen, code }),
      onEnd: () => {
        if (this.rec === open) this.rec = null;
        if (this.finishing === open) this.settle();
        this.dispatch({ type: "recognizerEnd", gen });
      },
    });
    if (!started) {
      if (this.rec === open) this.rec = null;
      this.dispatch({ type: "listenerStartFailed", gen });
    }
  }

  private recognizeOnce(gen: number): void {
    void this.deps
      .recognizeInContainer()
      .catch((): ContainerResult => ({}))
      .then((result) => this.dispatch({ type: "containerResult", gen, result, now: this.deps.now() }));
  }

  private finish(gen: number, graceMs: number): void {
    const open = this.rec;
    this.rec = null;
    if (!open) return;
    if (this.finishing) quietly(() => this.finishing!.listener.abort());
    this.finishing = open;
    quietly(() => open.listener.stop());
    if (this.graceTimer !== undefined) clearTimeout(this.graceTimer);
    this.graceTimer = setTimeout(() => {
      this.graceTimer = undefined;
      this.dispatch({ type: "graceOver", gen });
      // Already disposed, or the machine had forgotten it: it must not keep listening.
      if (this.finishing === open) {
        quietly(() => open.listener.abort());
        this.settle();
      }
    }, graceMs);
  }

  private settle(): void {
    this.finishing = null;
    if (this.graceTimer !== undefined) clearTimeout(this.graceTimer);
    this.graceTimer = undefined;
    for (const resolve of this.settleWaiters.splice(0)) resolve();
  }

  private abortAll(): void {
    const open = [this.rec, this.finishing];
    this.rec = null;
    for (const entry of open) if (entry) quietly(() => entry.listener.abort());
    this.settle();
  }

  private clearRestart(): void {
    if (this.restartTimer !== undefined) clearTimeout(this.restartTimer);
    this.restartTimer = undefined;
  }

  private setSilenceCheck(on: boolean): void {
    if (this.silenceTimer !== undefined) clearInterval(this.silenceTimer);
    this.silenceTimer = undefined;
    if (on) this.silenceTimer = setInterval(() => this.dispatch({ type: "silenceTick", now: this.deps.now() }), SILENCE_CHECK_MS);
  }
}
