/**
 * The shared `audioLevel` that drives the Presence orb, and its two sources: the microphone
 * level meter (while dictating) and the speaking envelope (while a reply is spoken).
 *
 * `audioLevel` is a plain object, read by the orb on every frame. It is active while either
 * source runs and goes quiet only when both have stopped. The meter owns its stream and audio
 * context and releases both when it stops; a stream that arrives after the meter was stopped
 * is released at once.
 */

export interface AudioLevel {
  /** 0..1 */
  value: number;
  /** A live source is driving `value`. */
  active: boolean;
}

export const audioLevel: AudioLevel = { value: 0, active: false };

/* ---- pure pieces ---- */

/** Root mean square of time-domain bytes around 128, scaled to a level 0..1. */
export function levelOfTimeDomain(bytes: ArrayLike<number>): number {
  if (bytes.length === 0) return 0;
  let sum = 0;
  for (let i = 0; i < bytes.length; i++) {
    const v = ((bytes[i] ?? 128) - 128) / 128;
    sum += v * v;
  }
  return Math.min(1, 4.2 * Math.sqrt(sum / bytes.length));
}

export const envelopeStart = 0.4;
export const envelopeDecayPerFrame = 0.86;

/** The envelope after a word boundary. */
export function bumpedEnvelope(value: number): number {
  return Math.min(1, 0.7 + 0.2 * value);
}

/* ---- frame scheduling (injectable for tests) ---- */

export interface FrameClock {
  request(callback: (time: number) => void): number;
  cancel(handle: number): void;
}

const browserFrames: FrameClock = {
  request: (cb) => (typeof requestAnimationFrame === "function" ? requestAnimationFrame(cb) : (setTimeout(() => cb(Date.now()), 16) as unknown as number)),
  cancel: (h) => (typeof cancelAnimationFrame === "function" ? cancelAnimationFrame(h) : clearTimeout(h)),
};

let frames: FrameClock = browserFrames;

/** Swaps the frame clock (tests); none restores the browser's. */
export function setLevelFrameClock(clock: FrameClock | null): void {
  frames = clock ?? browserFrames;
}

/* ---- level meter ---- */

interface Meter {
  stream: MediaStream | null;
  context: AudioContext | null;
  frame: number;
}

let meter: Meter | null = null;
/** Grows with every start and stop, so a stream that arrives late knows it is stale. */
let meterGeneration = 0;
let envelopeRunning = false;
let envelopeFrame = 0;

function quietUnlessOtherSource(): void {
  if (meter === null && !envelopeRunning) {
    audioLevel.active = false;
    audioLevel.value = 0;
  }
}

export function stopTracks(stream: MediaStream | null | undefined): void {
  for (const track of stream?.getTracks() ?? []) {
    try {
      track.stop();
    } catch {
      /* already ended */
    }
  }
}

export function closeAudioContext(context: AudioContext | null | undefined): void {
  try {
    void context?.close().catch(() => undefined);
  } catch {
    /* already closed */
  }
}

type AudioContextCtor = new () => AudioContext;

export function audioContextConstructor(): AudioContextCtor | null {
  const g = globalThis as unknown as { AudioContext?: AudioContextCtor; webkitAudioContext?: AudioContextCtor };
  return g.AudioContext ?? g.webkitAudioContext ?? null;
}

/** An audio-only microphone stream, or null when capture is missing or refused. */
export async function openMicrophone(): Promise<MediaStream | null> {
  const devices = typeof navigator !== "undefined" ? navigator.mediaDevices : undefined;
  if (!devices?.getUserMedia) return null;
  try {
    return await devices.getUserMedia({ audio: true, video: false });
  } catch {
    return null;
  }
}

/** Starts the meter; a refused microphone leaves no meter and reports nothing. */
export async function startLevelMeter(): Promise<void> {
  stopLevelMeter();
  const generation = ++meterGeneration;
  const stream = await openMicrophone();
  if (!stream) return;
  if (generation !== meterGeneration) {
    // Stopped (or restarted) while the microphone was being opened.
    stopTracks(stream);
    return;
  }
  const Ctor = audioContextConstructor();
  let context: AudioContext | null = null;
  try {
    if (!Ctor) throw new Error("no audio context");
    context = new Ctor();
    void context.resume?.().catch(() => undefined);
    const analyser = context.createAnalyser();
    analyser.fftSize = 512;
    context.createMediaStreamSource(stream).connect(analyser);
    const buffer = new Uint8Array(analyser.fftSize);
    const current: Meter = { stream, context, frame: 0 };
    meter = current;
    audioLevel.active = true;
    const tick = () => {
      if (meter !== current) return;
      analyser.getByteTimeDomainData(buffer);
      audioLevel.value = levelOfTimeDomain(buffer);
      current.frame = frames.request(tick);
    };
    current.frame = frames.request(tick);
  } catch {
    stopTracks(stream);
    closeAudioContext(context);
  }
}

export function stopLevelMeter(): void {
  meterGeneration++;
  const current = meter;
  meter = null;
  if (current) {
    frames.cancel(current.frame);
    stopTracks(current.stream);
    closeAudioContext(current.context);
  }
  quietUnlessOtherSource();
}

/** True while the meter holds a microphone stream. */
export function levelMeterRunning(): boolean {
  return meter !== null;
}

/* ---- speaking envelope ---- */

export function startSpeakingEnvelope(): void {
  envelopeRunning = true;
  audioLevel.active = true;
  audioLevel.value = envelopeStart;
  if (envelopeFrame !== 0) return;
  const tick = () => {
    if (!envelopeRunning) {
      envelopeFrame = 0;
      return;
    }
    audioLevel.value *= envelopeDecayPerFrame;
    envelopeFrame = frames.request(tick);
  };
  envelopeFrame = frames.request(tick);
}

export function bumpSpeakingEnvelope(): void {
  audioLevel.value = bumpedEnvelope(audioLevel.value);
}

export function stopSpeakingEnvelope(): void {
  envelopeRunning = false;
  if (envelopeFrame !== 0) frames.cancel(envelopeFrame);
  envelopeFrame = 0;
  quietUnlessOtherSource();
}

export function speakingEnvelopeRunning(): boolean {
  return envelopeRunning;
}
