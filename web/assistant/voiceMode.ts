/**
 * The Ask view's voice mode: its two stored preferences (mute and speaking rate) and
 * `createVoiceMode`, the voice loop of one mounted Ask view: listen to one utterance, ask it as
 * a typed question, read the answer aloud while the orb follows.
 *
 * Late callbacks are the hazard here, so everything asynchronous carries a generation:
 * - the mode's own (turning voice mode off or leaving the view ends everything it started),
 * - the utterance's (a newer press of the microphone supersedes a pending container result),
 * - the question's (only the newest question's answer is spoken, and only its speech may end
 *   the speaking state).
 * A press of the microphone while a start is still opening the microphone is ignored.
 */
import { batch, signal } from "@preact/signals";
import { readStored, writeStored } from "./storage";
import { closeAudioContext, audioContextConstructor, openMicrophone, stopTracks } from "./voice/audioLevel";
import type { ContainerResult } from "./voice/container";
import type { OrbMode } from "./voice/orbMath";
import type { ListenerHandlers } from "./voice/recognition";
import type { SpeakOptions } from "./voice/speech";

/* ---- stored preferences ---- */

export const mutedKey = "quelvo.ask.muted";
export const rateKey = "quelvo.ask.rate";

/** A stored rate: a finite number above 0, else 1. */
export function rateFromStored(raw: string | null): number {
  if (raw === null || raw.trim() === "") return 1;
  const n = Number(raw);
  return Number.isFinite(n) && n > 0 ? n : 1;
}

/** The rate button's cycle: 0.75 → 1 → 1.25 → 1.5 → 0.75. */
export function nextSpeechRate(rate: number): number {
  return rate >= 1.5 ? 0.75 : rate + 0.25;
}

export const voiceMuted = signal(readStored(mutedKey) === "1");
export const speechRate = signal(rateFromStored(readStored(rateKey)));

export function setVoiceMuted(muted: boolean): void {
  voiceMuted.value = muted;
  writeStored(mutedKey, muted ? "1" : "0");
}

export function setSpeechRate(rate: number): void {
  speechRate.value = rate;
  writeStored(rateKey, String(rate));
}

/* ---- texts ---- */

export const VoiceNotices = {
  containerDenied: "Microphone access is off for qUELVo — enable it in your system settings, then try again.",
  nothingHeard: "Didn't catch that — try again, or type your question.",
  blocked: "Microphone access is blocked — allow it for this app, then reload.",
  unavailable: "Voice recognition isn't available here — type your question instead.",
  errorPrefix: "Voice error: ",
} as const;

export const VoiceStateLabels: Record<OrbMode, string> = {
  idle: "Tap to speak",
  listening: "Listening…",
  thinking: "Thinking…",
  speaking: "Speaking…",
};

/* ---- the voice loop ---- */

/** What the loop needs of an orb. */
export interface VoiceOrbLike {
  readonly canvas: HTMLCanvasElement;
  setMode(mode: OrbMode): void;
  setAnalyser(analyser: AnalyserNode | null): void;
  bump(amount?: number): void;
  start(): void;
  stop(): void;
}

/** An open microphone feeding an analyser; `release` stops the tracks and closes the context. */
export interface MicAnalyser {
  analyser: AnalyserNode;
  release(): void;
}

export interface ListenerLike {
  start(handlers: ListenerHandlers): boolean;
  abort(): void;
}

export interface VoiceModeDeps {
  /** Asks like a typed question; resolves to the answer text, "" when the Ask view refused. */
  ask: (prompt: string) => Promise<string>;
  /** The Ask view's Stop. */
  stop: () => void;
  setNotice: (text: string | null) => void;
  announce: (text: string) => void;
  listener: ListenerLike;
  makeOrb: (canvas: HTMLCanvasElement) => VoiceOrbLike;
  openAnalyser: () => Promise<MicAnalyser | null>;
  isMobileContainer: () => boolean;
  recognitionAvailable: () => boolean;
  recognizeInContainer: () => Promise<ContainerResult>;
  speechOutputAvailable: () => boolean;
  speak: (text: string, options: SpeakOptions) => void;
  stopSpeaking: () => void;
  muted: () => boolean;
  rate: () => number;
}

/** An analyser (FFT 2048, smoothing 0.8) over an audio-only microphone stream; null when refused. */
export async function openMicAnalyser(): Promise<MicAnalyser | null> {
  const stream = await openMicrophone();
  if (!stream) return null;
  const Ctor = audioContextConstructor();
  let context: AudioContext | null = null;
  try {
    if (!Ctor) throw new Error("no audio context");
    context = new Ctor();
    const analyser = context.createAnalyser();
    analyser.fftSize = 2048;
    analyser.smoothingTimeConstant = 0.8;
    context.createMediaStreamSource(stream).connect(analyser);
    const ctx = context;
    return {
      analyser,
      release: () => {
        stopTracks(stream);
        closeAudioContext(ctx);
      },
    };
  } catch {
    stopTracks(stream);
    closeAudioContext(context);
    return null;
  }
}

function isBlank(text: string | undefined): boolean {
  return text === undefined || text.trim() === "";
}

export function createVoiceMode(deps: VoiceModeDeps) {
  const on = signal(false);
  const state = signal<OrbMode>("idle");
  const partial = signal("");

  let orb: VoiceOrbLike | null = null;
  let mic: MicAnalyser | null = null;
  let starting = false;
  /** Grows when voice mode is turned on or off and when the view goes. */
  let modeGen = 0;
  let utteranceGen = 0;
  let questionGen = 0;

  const setState = (next: OrbMode) => {
    state.value = next;
    orb?.setMode(next);
  };

  const releaseAnalyser = () => {
    const held = mic;
    mic = null;
    held?.release();
    orb?.setAnalyser(null);
  };

  function bindCanvas(canvas: HTMLCanvasElement | null): void {
    if (!canvas) {
      orb?.stop();
      orb = null;
      return;
    }
    if (orb && orb.canvas === canvas) return;
    orb?.stop();
    try {
      orb = deps.makeOrb(canvas);
    } catch {
      orb = null;
      return;
    }
    if (mic) orb.setAnalyser(mic.analyser);
    orb.setMode(state.value);
    orb.start();
  }

  function reset(): void {
    modeGen++;
    utteranceGen++;
    questionGen++;
    starting = false;
    releaseAnalyser();
    batch(() => {
      state.value = "idle";
      partial.value = "";
    });
  }

  function setOn(next: boolean): void {
    if (on.value === next) return;
    if (!next) {
      orb?.stop();
      // The recogniser would otherwise keep the microphone until it ends by itself.
      deps.listener.abort();
      deps.stopSpeaking();
    }
    reset();
    on.value = next;
  }

  function toggle(): void {
    setOn(!on.value);
  }

  /** The Ask view's Stop ran: the orb and the state go back to idle. */
  function stopped(): void {
    if (!on.value) return;
    setState("idle");
  }

  async function handleFinal(text: string, mode: number): Promise<void> {
    if (mode !== modeGen) return;
    partial.value = "";
    releaseAnalyser();
    if (!on.value || isBlank(text)) {
      setState("idle");
      return;
    }
    const question = ++questionGen;
    const prompt = text.trim();
    deps.announce("You said: " + prompt);
    setState("thinking");
    const answer = await deps.ask(prompt);
    if (mode !== modeGen || question !== questionGen || !on.value) return;
    if (!deps.muted() && deps.speechOutputAvailable() && !isBlank(answer)) {
      setState("speaking");
      deps.speak(answer, {
        rate: deps.rate(),
        onBoundary: () => {
          if (question === questionGen) orb?.bump(1);
        },
        onEnd: () => {
          if (mode === modeGen && question === questionGen && state.value === "speaking") setState("idle");
        },
      });
    } else {
      setState("idle");
    }
  }

  async function listenInContainer(mode: number, utterance: number): Promise<void> {
    setState("listening");
    const result = await deps.recognizeInContainer();
    if (mode !== modeGen || utterance !== utteranceGen || !on.value) return;
    setState("idle");
    if ("text" in result && !isBlank(result.text)) return handleFinal(result.text, mode);
    deps.setNotice("denied" in result ? VoiceNotices.containerDenied : VoiceNotices.nothingHeard);
  }

  async function listenInBrowser(mode: number, utterance: number): Promise<void> {
    starting = true;
    let opened: MicAnalyser | null;
    try {
      opened = await deps.openAnalyser();
    } finally {
      if (mode === modeGen) starting = false;
    }
    if (mode !== modeGen || utterance !== utteranceGen || !on.value) {
      opened?.release();
      return;
    }
    releaseAnalyser();
    mic = opened;
    if (mic) orb?.setAnalyser(mic.analyser);
    setState("listening");
    const ok = deps.listener.start({
      onPartial: (text) => {
        if (mode === modeGen) partial.value = text;
      },
      onError: (error) => {
        if (mode !== modeGen) return;
        if (error === "not-allowed") deps.setNotice(VoiceNotices.blocked);
        else if (error === "service-not-allowed") deps.setNotice(VoiceNotices.unavailable);
        else if (error !== "unsupported" && error !== "no-speech" && error !== "aborted") deps.setNotice(VoiceNotices.errorPrefix + error);
      },
      onFinal: (text) => void handleFinal(text, mode),
      onEnd: () => {
        if (mode !== modeGen) return;
        releaseAnalyser();
        if (state.value === "listening") setState("idle");
      },
    });
    if (!ok && mode === modeGen) {
      releaseAnalyser();
      if (state.value === "listening") setState("idle");
    }
  }

  /** The microphone button. */
  function micPress(): void {
    if (!on.value || starting) return;
    if (state.value === "listening") {
      deps.stop();
      setState("idle");
      return;
    }
    deps.stopSpeaking();
    deps.setNotice(null);
    partial.value = "";
    const mode = modeGen;
    const utterance = ++utteranceGen;
    // A new utterance supersedes the answer still awaited for the last one.
    questionGen++;
    if (deps.isMobileContainer()) {
      void listenInContainer(mode, utterance);
    } else if (!deps.recognitionAvailable()) {
      // Nothing here can recognise speech; say so instead of inviting a retry that cannot work.
      deps.setNotice(VoiceNotices.unavailable);
    } else {
      void listenInBrowser(mode, utterance);
    }
  }

  function toggleMute(): void {
    setVoiceMuted(!voiceMuted.value);
  }

  function cycleRate(): void {
    setSpeechRate(nextSpeechRate(speechRate.value));
  }

  /** The view goes: nothing it started keeps running, speech included. */
  function dispose(): void {
    orb?.stop();
    orb = null;
    deps.listener.abort();
    deps.stopSpeaking();
    reset();
  }

  return { on, state, partial, bindCanvas, setOn, toggle, stopped, micPress, toggleMute, cycleRate, dispose, starting: () => starting };
}

export type VoiceMode = ReturnType<typeof createVoiceMode>;
