import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SILENCE_STOP_MS } from "./captureMachine";
import { AudioMixer, DesktopCaptureError, levelOfSpectrum, type MediaDeps } from "./audioMixer";

class FakeTrack {
  readyState: "live" | "ended" = "live";
  constructor(readonly kind: "audio" | "video") {}
  stop() {
    this.readyState = "ended";
  }
}

class FakeStream {
  constructor(public tracks: FakeTrack[]) {}
  getTracks() {
    return [...this.tracks];
  }
  getAudioTracks() {
    return this.tracks.filter((t) => t.kind === "audio");
  }
  getVideoTracks() {
    return this.tracks.filter((t) => t.kind === "video");
  }
  removeTrack(track: FakeTrack) {
    this.tracks = this.tracks.filter((t) => t !== track);
  }
}

const stream = (...kinds: Array<"audio" | "video">) => new FakeStream(kinds.map((k) => new FakeTrack(k)));

function fakeContext(bins: number[]) {
  const mixed = stream("audio");
  const ctx = {
    closed: false,
    connected: 0,
    createMediaStreamDestination: () => ({ stream: mixed }),
    createAnalyser: () => ({ fftSize: 0, getByteFrequencyData: (buf: Uint8Array) => buf.set(bins) }),
    createMediaStreamSource: () => ({ connect: () => void ctx.connected++ }),
    close: async () => void (ctx.closed = true),
  };
  return { ctx, mixed };
}

interface Setup {
  mic?: () => Promise<FakeStream>;
  display?: (c: DisplayMediaStreamOptions) => Promise<FakeStream>;
  bins?: number[];
  noContext?: boolean;
}

function rig(setup: Setup = {}) {
  const made: FakeStream[] = [];
  const displayCalls: DisplayMediaStreamOptions[] = [];
  const { ctx, mixed } = fakeContext(setup.bins ?? new Array(128).fill(64));
  const media: MediaDeps = {
    getUserMedia: async () => {
      const s = await (setup.mic ?? (async () => stream("audio")))();
      made.push(s);
      return s as unknown as MediaStream;
    },
    getDisplayMedia: async (c) => {
      displayCalls.push(c);
      const s = await (setup.display ?? (async () => stream("video", "audio")))(c);
      made.push(s);
      return s as unknown as MediaStream;
    },
    ...(setup.noContext ? {} : { makeAudioContext: () => ctx as unknown as AudioContext }),
  };
  const live = () => [...made, mixed].flatMap((s) => s.tracks).filter((t) => t.readyState === "live").length;
  return { mixer: new AudioMixer(media), made, displayCalls, ctx, live };
}

const refused = () => Promise.reject(new DOMException("Permission denied", "NotAllowedError"));

describe("AudioMixer", () => {
  it.each([
    ["refused", refused],
    ["missing", () => Promise.reject(new DOMException("Requested device not found", "NotFoundError"))],
  ])("a %s microphone fails with mic-denied", async (_name, mic) => {
    const r = rig({ mic });
    const failure = await r.mixer.acquire("dual").catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(DesktopCaptureError);
    expect((failure as DesktopCaptureError).fault).toBe("mic-denied");
    expect((failure as DesktopCaptureError).name).toBe("DesktopCaptureError");
    expect(r.displayCalls).toEqual([]);
  });

  it("no media devices at all fail with mic-denied", async () => {
    await expect(new AudioMixer({}).acquire("mic")).rejects.toBeInstanceOf(DesktopCaptureError);
  });

  it.each([
    ["the chooser cancelled twice", () => refused(), false, 2],
    ["audio refused, then a screen with audio", (c: DisplayMediaStreamOptions) => (c.video ? Promise.resolve(stream("video", "audio")) : refused()), true, 2],
    ["a capture with video only", () => Promise.resolve(stream("video")), false, 1],
    ["tab audio at once", () => Promise.resolve(stream("audio")), true, 1],
  ] as const)("dual with %s", async (_name, display, system, asks) => {
    const r = rig({ display });
    await expect(r.mixer.acquire("dual")).resolves.toEqual({ mic: true, system });
    expect(r.displayCalls).toHaveLength(asks);
    expect(r.mixer.hasSystemAudio).toBe(system);
    // No video track is kept, and a stream without audio keeps nothing.
    expect(r.made.flatMap((s) => s.getTracks()).filter((t) => t.kind === "video" && t.readyState === "live")).toEqual([]);
    expect(r.ctx.connected).toBe(system ? 4 : 2);
  });

  it("mic mode never asks for display capture", async () => {
    const r = rig();
    await expect(r.mixer.acquire("mic")).resolves.toEqual({ mic: true, system: false });
    expect(r.displayCalls).toEqual([]);
  });

  it("reads the level as the mean bin over 128, at most full scale; without a graph it reads 0", async () => {
    expect(levelOfSpectrum(new Array(128).fill(64))).toBe(0.5);
    expect(levelOfSpectrum(new Array(128).fill(255))).toBe(1);
    const r = rig({ bins: new Array(128).fill(32) });
    await r.mixer.acquire("mic");
    expect(r.mixer.level()).toBe(0.25);
    const bare = rig({ noContext: true });
    await bare.mixer.acquire("mic");
    expect(bare.mixer.level()).toBe(0);
  });

  it("teardown stops every track and closes the context; a second teardown does nothing more", async () => {
    const r = rig({ display: () => Promise.resolve(stream("audio")) });
    await r.mixer.acquire("dual");
    expect(r.live()).toBe(3);
    r.mixer.teardown();
    expect(r.live()).toBe(0);
    expect(r.ctx.closed).toBe(true);
    expect(r.mixer.hasSystemAudio).toBe(false);
    expect(() => r.mixer.teardown()).not.toThrow();
  });

  it("a teardown while the microphone prompt is open releases the microphone when it arrives", async () => {
    let grant: (s: FakeStream) => void = () => undefined;
    const r = rig({ mic: () => new Promise((resolve) => (grant = resolve)) });
    const acquiring = r.mixer.acquire("dual");
    r.mixer.teardown();
    grant(stream("audio"));
    await acquiring;
    expect(r.live()).toBe(1); // the fake graph's output stream, which was never built
    expect(r.made[0]!.tracks[0]!.readyState).toBe("ended");
    expect(r.displayCalls).toEqual([]);
  });

  describe("with a capture", () => {
    beforeEach(() => {
      vi.useFakeTimers();
      vi.stubGlobal("window", {});
    });
    afterEach(() => {
      vi.useRealTimers();
      vi.unstubAllGlobals();
    });

    it("releases the microphone and system audio when the capture stops itself after the long silence", async () => {
      const r = rig({ display: () => Promise.resolve(stream("audio")) });
      await r.mixer.acquire("dual");
      const listener = { start: () => true, stop: () => undefined, abort: () => undefined };
      await r.mixer.startSTT("m-1", {}, "Me", { sendSegment: () => undefined, makeListener: () => listener, recognitionAvailable: () => true, isMobileContainer: () => false });
      expect(r.mixer.capture?.state).toBe("listening");
      await vi.advanceTimersByTimeAsync(SILENCE_STOP_MS);
      expect(r.mixer.capture?.state).toBe("idle");
      expect(r.mixer.holdsSources).toBe(false);
      expect(r.live()).toBe(0);
      expect(r.mixer.elapsedMs).toBe(SILENCE_STOP_MS);
    });
  });
});
