import { describe, expect, it } from "vitest";
import type { ListenerHandlers } from "./voice/recognition";
import type { SpeakOptions } from "./voice/speech";
import type { ContainerResult } from "./voice/container";
import { createVoiceMode, nextSpeechRate, rateFromStored, VoiceNotices, type MicAnalyser, type VoiceModeDeps, type VoiceOrbLike } from "./voiceMode";

describe("stored preferences", () => {
  it.each([
    [null, 1],
    ["", 1],
    ["1.25", 1.25],
    ["2", 2],
    ["0", 1],
    ["-1", 1],
    ["fast", 1],
    ["Infinity", 1],
  ])("rate %j reads as %s", (raw, rate) => {
    expect(rateFromStored(raw)).toBe(rate);
  });

  it.each([
    [0.75, 1],
    [1, 1.25],
    [1.25, 1.5],
    [1.5, 0.75],
    [2, 0.75],
    [0.5, 0.75],
  ])("the rate button turns %s into %s", (rate, next) => {
    expect(nextSpeechRate(rate)).toBe(next);
  });
});

function deferred<T>() {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

function setup(overrides: Partial<VoiceModeDeps> = {}) {
  const log: string[] = [];
  let handlers: ListenerHandlers = {};
  const orbs: Array<VoiceOrbLike & { modes: string[]; analysers: unknown[]; bumps: number; running: boolean }> = [];
  const spoken: Array<{ text: string; options: SpeakOptions }> = [];
  const answers: Array<ReturnType<typeof deferred<string>>> = [];
  const mics: Array<ReturnType<typeof deferred<MicAnalyser | null>>> = [];
  const releases: string[] = [];
  let notice: string | null = null;
  const deps: VoiceModeDeps = {
    ask: (prompt) => {
      log.push(`ask:${prompt}`);
      const d = deferred<string>();
      answers.push(d);
      return d.promise;
    },
    stop: () => log.push("stop"),
    setNotice: (t) => (notice = t),
    announce: (t) => log.push(`announce:${t}`),
    listener: {
      start: (h) => {
        handlers = h;
        log.push("listen");
        return true;
      },
      abort: () => log.push("abort"),
    },
    makeOrb: (canvas) => {
      const orb = {
        canvas,
        modes: [] as string[],
        analysers: [] as unknown[],
        bumps: 0,
        running: false,
        setMode: (m: string) => orb.modes.push(m),
        setAnalyser: (a: unknown) => orb.analysers.push(a),
        bump: () => void (orb.bumps += 1),
        start: () => void (orb.running = true),
        stop: () => void (orb.running = false),
      };
      orbs.push(orb);
      return orb;
    },
    openAnalyser: () => {
      const d = deferred<MicAnalyser | null>();
      mics.push(d);
      return d.promise;
    },
    isMobileContainer: () => false,
    recognitionAvailable: () => true,
    recognizeInContainer: async () => ({}),
    speechOutputAvailable: () => true,
    speak: (text, options) => spoken.push({ text, options }),
    stopSpeaking: () => log.push("stopSpeaking"),
    muted: () => false,
    rate: () => 1.25,
    ...overrides,
  };
  const voice = createVoiceMode(deps);
  const mic = (name: string): MicAnalyser => ({ analyser: { name } as unknown as AnalyserNode, release: () => releases.push(name) });
  return {
    voice,
    log,
    orbs,
    spoken,
    answers,
    mics,
    releases,
    mic,
    handlers: () => handlers,
    notice: () => notice,
    canvas: () => ({}) as HTMLCanvasElement,
  };
}

describe("voice loop", () => {
  it("listens, asks the utterance, speaks the answer with word bumps, and returns to idle", async () => {
    const s = setup();
    s.voice.setOn(true);
    s.voice.bindCanvas(s.canvas());
    expect(s.orbs[0]!.running).toBe(true);
    s.voice.micPress();
    s.mics[0]!.resolve(s.mic("m1"));
    await flush();
    expect(s.voice.state.value).toBe("listening");
    expect(s.orbs[0]!.analysers.at(-1)).toEqual({ name: "m1" });
    s.handlers().onPartial?.("what is");
    expect(s.voice.partial.value).toBe("what is");
    s.handlers().onFinal?.(" what is due ");
    s.handlers().onEnd?.();
    expect(s.voice.partial.value).toBe("");
    expect(s.releases).toEqual(["m1"]);
    expect(s.voice.state.value).toBe("thinking");
    expect(s.log).toContain("announce:You said: what is due");
    expect(s.log).toContain("ask:what is due");
    s.answers[0]!.resolve("Two **items** are due.");
    await flush();
    expect(s.voice.state.value).toBe("speaking");
    expect(s.spoken[0]!.text).toBe("Two **items** are due.");
    expect(s.spoken[0]!.options.rate).toBe(1.25);
    s.spoken[0]!.options.onBoundary?.();
    expect(s.orbs[0]!.bumps).toBe(1);
    s.spoken[0]!.options.onEnd?.();
    expect(s.voice.state.value).toBe("idle");
    expect(s.orbs[0]!.modes.slice(-4)).toEqual(["listening", "thinking", "speaking", "idle"]);
  });

  it.each([
    ["muted", { muted: () => true }, "ok"],
    ["no speech output", { speechOutputAvailable: () => false }, "ok"],
    ["blank answer (refused while busy)", {}, "  "],
  ])("does not speak when %s: thinking goes straight to idle", async (_, overrides, answer) => {
    const s = setup(overrides);
    s.voice.setOn(true);
    s.voice.micPress();
    s.mics[0]!.resolve(null);
    await flush();
    s.handlers().onFinal?.("hello");
    s.answers[0]!.resolve(answer);
    await flush();
    expect(s.spoken).toEqual([]);
    expect(s.voice.state.value).toBe("idle");
  });

  it.each([
    ["not-allowed", VoiceNotices.blocked],
    ["service-not-allowed", VoiceNotices.unavailable],
    ["network", "Voice error: network"],
    ["audio-capture", "Voice error: audio-capture"],
    ["no-speech", null],
    ["unsupported", null],
  ])("recognition error %s shows %j", async (error, shown) => {
    const s = setup();
    s.voice.setOn(true);
    s.voice.micPress();
    s.mics[0]!.resolve(null);
    await flush();
    s.handlers().onError?.(error);
    expect(s.notice()).toBe(shown);
  });

  it.each<[string, ContainerResult, string | null, boolean]>([
    ["text", { text: "plan for today" }, null, true],
    ["empty text", { text: " " }, VoiceNotices.nothingHeard, false],
    ["refused", { denied: true }, VoiceNotices.containerDenied, false],
    ["unavailable", { unavailable: true }, VoiceNotices.nothingHeard, false],
    ["failed", {}, VoiceNotices.nothingHeard, false],
  ])("inside the mobile container, a result with %s", async (_, result, shown, asked) => {
    const s = setup({ isMobileContainer: () => true, recognizeInContainer: async () => result });
    s.voice.setOn(true);
    s.voice.micPress();
    expect(s.voice.state.value).toBe("listening");
    await flush();
    expect(s.notice()).toBe(shown);
    expect(s.log.includes("ask:plan for today")).toBe(asked);
    expect(s.voice.state.value).toBe(asked ? "thinking" : "idle");
  });

  it("says at once that recognition is unavailable where nothing can recognise speech", () => {
    const s = setup({ recognitionAvailable: () => false });
    s.voice.setOn(true);
    s.voice.micPress();
    expect(s.notice()).toBe(VoiceNotices.unavailable);
    expect(s.voice.state.value).toBe("idle");
    expect(s.mics).toHaveLength(0);
  });

  it("ignores presses while the microphone is still being opened", async () => {
    const s = setup();
    s.voice.setOn(true);
    s.voice.micPress();
    s.voice.micPress();
    s.voice.micPress();
    expect(s.mics).toHaveLength(1);
    s.mics[0]!.resolve(s.mic("m1"));
    await flush();
    expect(s.log.filter((l) => l === "listen")).toHaveLength(1);
  });

  it("releases a microphone that opens after voice mode was turned off, and never listens", async () => {
    const s = setup();
    s.voice.setOn(true);
    s.voice.micPress();
    s.voice.setOn(false);
    s.mics[0]!.resolve(s.mic("late"));
    await flush();
    expect(s.releases).toEqual(["late"]);
    expect(s.log).not.toContain("listen");
    expect(s.voice.state.value).toBe("idle");
  });

  it("Stop while listening still asks an utterance the recogniser completes", async () => {
    const s = setup();
    s.voice.setOn(true);
    s.voice.micPress();
    s.mics[0]!.resolve(null);
    await flush();
    s.voice.micPress();
    expect(s.log).toContain("stop");
    expect(s.voice.state.value).toBe("idle");
    s.handlers().onFinal?.("late words");
    expect(s.log).toContain("ask:late words");
  });

  it("does not speak the answer of a question superseded by a new utterance", async () => {
    const s = setup();
    s.voice.setOn(true);
    s.voice.micPress();
    s.mics[0]!.resolve(null);
    await flush();
    s.handlers().onFinal?.("first");
    s.voice.micPress();
    s.mics[1]!.resolve(null);
    await flush();
    s.answers[0]!.resolve("first answer");
    await flush();
    expect(s.spoken).toEqual([]);
    expect(s.voice.state.value).toBe("listening");
  });

  it("ignores the end of an earlier reply's speech", async () => {
    const s = setup();
    s.voice.setOn(true);
    const ask = async (text: string, index: number) => {
      s.voice.micPress();
      s.mics[index]!.resolve(null);
      await flush();
      s.handlers().onFinal?.(text);
      s.answers[index]!.resolve(text + " answer");
      await flush();
    };
    await ask("one", 0);
    await ask("two", 1);
    expect(s.voice.state.value).toBe("speaking");
    s.spoken[0]!.options.onEnd?.();
    expect(s.voice.state.value).toBe("speaking");
    s.spoken[1]!.options.onEnd?.();
    expect(s.voice.state.value).toBe("idle");
  });

  it("turning off stops the orb, the listener and speech; an answer arriving later is not spoken", async () => {
    const s = setup();
    s.voice.setOn(true);
    s.voice.bindCanvas(s.canvas());
    s.voice.micPress();
    s.mics[0]!.resolve(s.mic("m1"));
    await flush();
    s.handlers().onPartial?.("half");
    s.handlers().onFinal?.("question");
    s.voice.setOn(false);
    expect(s.orbs[0]!.running).toBe(false);
    expect(s.log).toEqual(expect.arrayContaining(["abort", "stopSpeaking"]));
    expect([s.voice.state.value, s.voice.partial.value]).toEqual(["idle", ""]);
    s.answers[0]!.resolve("answer");
    await flush();
    expect(s.spoken).toEqual([]);
  });

  it("binds a new orb to a new canvas, and none when the canvas gives no drawing context", () => {
    let fail = false;
    const s = setup();
    const base = s.voice;
    base.setOn(true);
    const first = s.canvas();
    base.bindCanvas(first);
    base.bindCanvas(first);
    expect(s.orbs).toHaveLength(1);
    base.bindCanvas(s.canvas());
    expect(s.orbs).toHaveLength(2);
    expect(s.orbs[0]!.running).toBe(false);
    const t = setup({
      makeOrb: () => {
        fail = true;
        throw new Error("2d canvas unavailable");
      },
    });
    t.voice.setOn(true);
    expect(() => t.voice.bindCanvas(t.canvas())).not.toThrow();
    expect(fail).toBe(true);
  });

  it("leaving the view aborts the listener, stops speech and ignores everything after", async () => {
    const s = setup();
    s.voice.setOn(true);
    s.voice.bindCanvas(s.canvas());
    s.voice.micPress();
    s.mics[0]!.resolve(s.mic("m1"));
    await flush();
    s.voice.dispose();
    expect(s.log).toEqual(expect.arrayContaining(["abort", "stopSpeaking"]));
    expect(s.releases).toEqual(["m1"]);
    expect(s.orbs[0]!.running).toBe(false);
    s.handlers().onFinal?.("ghost");
    expect(s.log).not.toContain("ask:ghost");
  });

  it("the microphone does nothing while voice mode is off", () => {
    const s = setup();
    s.voice.micPress();
    expect(s.mics).toHaveLength(0);
  });
});
