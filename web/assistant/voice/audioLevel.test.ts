import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  audioLevel,
  bumpSpeakingEnvelope,
  bumpedEnvelope,
  levelMeterRunning,
  levelOfTimeDomain,
  setLevelFrameClock,
  startLevelMeter,
  startSpeakingEnvelope,
  stopLevelMeter,
  stopSpeakingEnvelope,
} from "./audioLevel";

/** Frames run only when the test says so. */
function manualFrames() {
  let next = 1;
  const pending = new Map<number, (t: number) => void>();
  setLevelFrameClock({
    request: (cb) => {
      pending.set(next, cb);
      return next++;
    },
    cancel: (h) => void pending.delete(h),
  });
  return {
    pending: () => pending.size,
    run(count = 1) {
      for (let i = 0; i < count; i++) {
        const due = [...pending.entries()];
        pending.clear();
        for (const [, cb] of due) cb(0);
      }
    },
  };
}

describe("levelOfTimeDomain", () => {
  it.each([
    ["silence", new Array(512).fill(128), 0],
    ["quiet square wave", Array.from({ length: 512 }, (_, i) => (i % 2 ? 128 + 16 : 128 - 16)), Math.min(1, 4.2 * (16 / 128))],
    ["loud clips at 1", Array.from({ length: 512 }, (_, i) => (i % 2 ? 255 : 0)), 1],
    ["no samples", [], 0],
  ])("%s", (_, bytes, expected) => {
    expect(levelOfTimeDomain(bytes)).toBeCloseTo(expected, 6);
  });
});

describe("speaking envelope", () => {
  let frames: ReturnType<typeof manualFrames>;
  beforeEach(() => {
    frames = manualFrames();
  });
  afterEach(() => {
    stopSpeakingEnvelope();
    stopLevelMeter();
    setLevelFrameClock(null);
  });

  it("starts at 0.4 and halves in about five frames without boundaries", () => {
    startSpeakingEnvelope();
    expect(audioLevel).toEqual({ value: 0.4, active: true });
    frames.run(5);
    expect(audioLevel.value / 0.4).toBeCloseTo(0.86 ** 5, 6);
    expect(audioLevel.value / 0.4).toBeLessThan(0.5);
  });

  it.each([
    [0, 0.7],
    [0.4, 0.78],
    [1, 0.9],
    [2, 1],
  ])("a word boundary at %s gives %s", (before, after) => {
    expect(bumpedEnvelope(before)).toBeCloseTo(after, 9);
  });

  it("runs one frame loop however often it is started, and none after stop", () => {
    startSpeakingEnvelope();
    startSpeakingEnvelope();
    expect(frames.pending()).toBe(1);
    bumpSpeakingEnvelope();
    expect(audioLevel.value).toBeCloseTo(0.78, 9);
    stopSpeakingEnvelope();
    expect(frames.pending()).toBe(0);
    expect(audioLevel).toEqual({ value: 0, active: false });
  });
});

describe("level meter", () => {
  let frames: ReturnType<typeof manualFrames>;
  const tracks: Array<{ stop: ReturnType<typeof vi.fn> }> = [];
  let resolveStream: ((s: unknown) => void) | null = null;
  let closes = 0;

  function stream() {
    const track = { stop: vi.fn() };
    tracks.push(track);
    return { getTracks: () => [track] };
  }

  class FakeAudioContext {
    resume = () => Promise.resolve();
    close = () => {
      closes += 1;
      return Promise.resolve();
    };
    createAnalyser = () => ({
      fftSize: 0,
      getByteTimeDomainData: (buf: Uint8Array) => buf.fill(160),
    });
    createMediaStreamSource = () => ({ connect: () => undefined });
  }

  beforeEach(() => {
    frames = manualFrames();
    tracks.length = 0;
    closes = 0;
    vi.stubGlobal("AudioContext", FakeAudioContext);
    vi.stubGlobal("navigator", {
      language: "en-GB",
      mediaDevices: { getUserMedia: () => new Promise((resolve) => (resolveStream = resolve)) },
    });
  });
  afterEach(() => {
    stopSpeakingEnvelope();
    stopLevelMeter();
    setLevelFrameClock(null);
    vi.unstubAllGlobals();
  });

  it("feeds the level from the microphone and releases it on stop", async () => {
    const started = startLevelMeter();
    resolveStream!(stream());
    await started;
    expect(audioLevel.active).toBe(true);
    frames.run();
    expect(audioLevel.value).toBeCloseTo(Math.min(1, 4.2 * (32 / 128)), 6);
    stopLevelMeter();
    expect(tracks[0]!.stop).toHaveBeenCalled();
    expect(closes).toBe(1);
    expect(frames.pending()).toBe(0);
    expect(audioLevel).toEqual({ value: 0, active: false });
  });

  it("releases a stream that arrives after the meter was stopped", async () => {
    const started = startLevelMeter();
    stopLevelMeter();
    resolveStream!(stream());
    await started;
    expect(tracks[0]!.stop).toHaveBeenCalled();
    expect(levelMeterRunning()).toBe(false);
    expect(audioLevel.active).toBe(false);
  });

  it("stays active while the other source runs", async () => {
    const started = startLevelMeter();
    resolveStream!(stream());
    await started;
    startSpeakingEnvelope();
    stopSpeakingEnvelope();
    expect(audioLevel.active).toBe(true);
    startSpeakingEnvelope();
    stopLevelMeter();
    expect(audioLevel.active).toBe(true);
    stopSpeakingEnvelope();
    expect(audioLevel).toEqual({ value: 0, active: false });
  });

  it("reports nothing when the microphone is refused", async () => {
    vi.stubGlobal("navigator", { mediaDevices: { getUserMedia: () => Promise.reject(new Error("NotAllowedError")) } });
    await startLevelMeter();
    expect(levelMeterRunning()).toBe(false);
    expect(audioLevel.active).toBe(false);
  });
});
