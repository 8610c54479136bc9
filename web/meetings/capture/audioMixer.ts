/**
 * `AudioMixer`: the audio side of one capture attempt. It opens the microphone and, for a
 * two-sided capture, the system or tab audio, mixes them in an audio graph only to measure the
 * level of the mix, and owns the `MeetingCapture` of its capture.
 *
 * No audio is recorded, kept or sent: nothing reads the mixed stream, and the recogniser
 * listens to the default microphone by itself. `teardown()` stops every track and closes the
 * audio context (calling it again does nothing more); the sources are also released as soon as
 * the capture stops itself after the long silence.
 */
import { audioContextConstructor, closeAudioContext, stopTracks } from "../../assistant/voice";
import { MeetingCapture, type CaptureCallbacks, type CaptureDeps } from "./MeetingCapture";

export type CaptureSource = "dual" | "mic";

export class DesktopCaptureError extends Error {
  readonly fault: "mic-denied";
  constructor(fault: "mic-denied", message = "Microphone access was blocked. Enable the microphone to capture the meeting.") {
    super(message);
    this.name = "DesktopCaptureError";
    this.fault = fault;
  }
}

/** The media functions the mixer uses; the page's own by default. */
export interface MediaDeps {
  getUserMedia?: (constraints: MediaStreamConstraints) => Promise<MediaStream>;
  getDisplayMedia?: (constraints: DisplayMediaStreamOptions) => Promise<MediaStream>;
  makeAudioContext?: () => AudioContext;
}

const FFT_SIZE = 256;
const BINS = FFT_SIZE / 2;

/** The level of a byte spectrum: the mean bin value over 128, at most 1. */
export function levelOfSpectrum(bins: ArrayLike<number>): number {
  let sum = 0;
  for (let i = 0; i < bins.length; i++) sum += bins[i] ?? 0;
  return Math.min(1, sum / BINS / 128);
}

function pageMedia(): MediaDeps {
  const devices = typeof navigator !== "undefined" ? navigator.mediaDevices : undefined;
  const Ctor = audioContextConstructor();
  return {
    ...(devices?.getUserMedia ? { getUserMedia: (c) => devices.getUserMedia(c) } : {}),
    ...(devices?.getDisplayMedia ? { getDisplayMedia: (c) => devices.getDisplayMedia(c) } : {}),
    ...(Ctor ? { makeAudioContext: () => new Ctor() } : {}),
  };
}

function hasAudio(stream: MediaStream | null): stream is MediaStream {
  return !!stream && stream.getAudioTracks().length > 0;
}

export class AudioMixer {
  private micStream: MediaStream | null = null;
  private sysStream: MediaStream | null = null;
  private mixed: MediaStream | null = null;
  private ctx: AudioContext | null = null;
  private analyser: AnalyserNode | null = null;
  private levelBuf: Uint8Array<ArrayBuffer> | null = null;
  private cap: MeetingCapture | null = null;
  private _hasSystem = false;
  private tornDown = false;
  private readonly media: MediaDeps;

  constructor(media: MediaDeps = pageMedia()) {
    this.media = media;
  }

  get hasSystemAudio(): boolean {
    return this._hasSystem;
  }

  get elapsedMs(): number {
    return this.cap?.elapsedMs ?? 0;
  }

  get capture(): MeetingCapture | null {
    return this.cap;
  }

  /** Whether any source is still open (the microphone, the system audio or the mix). */
  get holdsSources(): boolean {
    return this.micStream !== null || this.sysStream !== null || this.mixed !== null || this.ctx !== null;
  }

  async acquire(mode: CaptureSource): Promise<{ mic: true; system: boolean }> {
    if (!this.media.getUserMedia) throw new DesktopCaptureError("mic-denied");
    let mic: MediaStream;
    try {
      mic = await this.media.getUserMedia({ audio: { echoCancellation: true, noiseSuppression: true }, video: false });
    } catch {
      throw new DesktopCaptureError("mic-denied");
    }
    if (this.tornDown) {
      stopTracks(mic);
      return { mic: true, system: false };
    }
    this.micStream = mic;
    if (mode === "dual") {
      const system = await this.acquireSystemAudio();
      if (this.tornDown) {
        stopTracks(system);
        return { mic: true, system: false };
      }
      this.sysStream = system;
      this._hasSystem = hasAudio(system);
    }
    this.buildMixer();
    return { mic: true, system: this._hasSystem };
  }

  /** The system or tab audio the user picks, or null; never fails. */
  private async acquireSystemAudio(): Promise<MediaStream | null> {
    const getDisplay = this.media.getDisplayMedia;
    if (!getDisplay) return null;
    let stream: MediaStream | null = null;
    try {
      stream = await getDisplay({ audio: true, video: false });
    } catch {
      try {
        stream = await getDisplay({ audio: true, video: true });
      } catch {
        return null;
      }
    }
    for (const track of stream.getVideoTracks()) {
      try {
        track.stop();
      } catch {
        /* already ended */
      }
      stream.removeTrack(track);
    }
    if (stream.getAudioTracks().length === 0) {
      stopTracks(stream);
      return null;
    }
    return stream;
  }

  private buildMixer(): void {
    let ctx: AudioContext | null = null;
    try {
      if (!this.media.makeAudioContext) throw new Error("no audio context");
      ctx = this.media.makeAudioContext();
      const dest = ctx.createMediaStreamDestination();
      const analyser = ctx.createAnalyser();
      analyser.fftSize = FFT_SIZE;
      for (const stream of [this.micStream, this.sysStream]) {
        if (!hasAudio(stream)) continue;
        const source = ctx.createMediaStreamSource(stream);
        source.connect(dest);
        source.connect(analyser);
      }
      this.ctx = ctx;
      this.analyser = analyser;
      this.levelBuf = new Uint8Array(new ArrayBuffer(BINS));
      this.mixed = dest.stream;
    } catch {
      closeAudioContext(ctx);
      this.ctx = null;
      this.analyser = null;
      this.levelBuf = null;
      this.mixed = null;
    }
  }

  /** The level of the mix, 0 to 1, read when asked. */
  level(): number {
    if (!this.analyser || !this.levelBuf) return 0;
    try {
      this.analyser.getByteFrequencyData(this.levelBuf);
    } catch {
      return 0;
    }
    return levelOfSpectrum(this.levelBuf);
  }

  /** Makes the capture, sets its speaker and starts it. */
  async startSTT(meetingId: string, callbacks: CaptureCallbacks, speaker = "Me", deps: CaptureDeps): Promise<void> {
    if (this.tornDown) return;
    this.cap?.dispose();
    const cap = new MeetingCapture(
      meetingId,
      {
        ...callbacks,
        onSilenceStop: () => {
          // Nothing listens any more: the microphone and the system audio go back at once.
          this.releaseSources();
          callbacks.onSilenceStop?.();
        },
      },
      deps,
    );
    this.cap = cap;
    cap.setSpeaker(speaker);
    cap.start();
  }

  setSpeaker(label: string): void {
    this.cap?.setSpeaker(label);
  }

  pause(): void {
    this.cap?.pause();
  }

  resume(): void {
    this.cap?.resume();
  }

  stopSTT(): void {
    this.cap?.stop();
  }

  /** Resolves once the utterance in progress at a pause or stop has been taken or given up. */
  settled(): Promise<void> {
    return this.cap?.settled() ?? Promise.resolve();
  }

  private releaseSources(): void {
    stopTracks(this.micStream);
    stopTracks(this.sysStream);
    stopTracks(this.mixed);
    closeAudioContext(this.ctx);
    this.micStream = null;
    this.sysStream = null;
    this.mixed = null;
    this.ctx = null;
    this.analyser = null;
    this.levelBuf = null;
    this._hasSystem = false;
  }

  /** Ends the capture and releases everything; later calls do nothing more. */
  teardown(): void {
    this.tornDown = true;
    const cap = this.cap;
    this.cap = null;
    if (cap) {
      try {
        cap.dispose();
      } catch {
        /* ended already */
      }
    }
    this.releaseSources();
  }
}
