import { afterEach, describe, expect, it, vi } from "vitest";
import { clampSpeechRate, speak, stripMarkdownForSpeech } from "./speech";

describe("stripMarkdownForSpeech", () => {
  it.each([
    ["heading then bullet with bold, code and a link", "# Release plan\n- **Ship** the `exporter` via [the runbook](https://x.example/run)", "Release plan Ship the exporter via the runbook"],
    ["fenced block, shortest match", "Before\n```ts\nconst a = 1;\n```\nmiddle\n```\nb\n```\nafter", "Before code block middle code block after"],
    ["image is dropped, link keeps its text", "See ![chart](c.png) and [notes](n.md).", "See and notes."],
    ["marks inside words go too", "snake_case and a~b > quote *x*", "snakecase and ab quote x"],
    ["bullet dots and nested dashes", "• one\n   - two\n-three", "one two -three"],
    ["six marks make a heading, seven do not", "###### six\n####### seven", "six ####### seven"],
    ["white space collapses and trims", "  a\n\n\tb   ", "a b"],
    ["a lone fence is only named", "```\ncode only\n```", "code block"],
    ["empty", "", ""],
  ])("%s", (_, input, spoken) => {
    expect(stripMarkdownForSpeech(input)).toBe(spoken);
  });
});

describe("clampSpeechRate", () => {
  it.each([
    [3, 2],
    [2, 2],
    [1.25, 1.25],
    [0.2, 0.5],
    [0, 1],
    [-1, 1],
    [Number.NaN, 1],
    [Number.POSITIVE_INFINITY, 1],
    [undefined, 1],
    ["1.5", 1],
  ])("%s speaks at %s", (rate, expected) => {
    expect(clampSpeechRate(rate)).toBe(expected);
  });
});

class FakeUtterance {
  lang = "";
  pitch = 0;
  rate = 0;
  onstart: (() => void) | null = null;
  onboundary: ((e: { name?: string }) => void) | null = null;
  onend: (() => void) | null = null;
  onerror: (() => void) | null = null;
  constructor(readonly text: string) {}
}

function installSynthesis() {
  const spoken: FakeUtterance[] = [];
  const synth = {
    cancels: 0,
    cancel: vi.fn(() => {
      synth.cancels += 1;
    }),
    speak: vi.fn((u: FakeUtterance) => spoken.push(u)),
  };
  vi.stubGlobal("speechSynthesis", synth);
  vi.stubGlobal("SpeechSynthesisUtterance", FakeUtterance);
  return { synth, spoken };
}

describe("speak", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("ends at once without speech synthesis", () => {
    vi.stubGlobal("speechSynthesis", undefined);
    const onEnd = vi.fn();
    speak("hello", { onEnd });
    expect(onEnd).toHaveBeenCalledTimes(1);
  });

  it("ends at once when nothing is left after stripping, without cancelling what plays", () => {
    const { synth } = installSynthesis();
    const onEnd = vi.fn();
    speak("**__**", { onEnd });
    expect(onEnd).toHaveBeenCalledTimes(1);
    expect(synth.cancels).toBe(0);
  });

  it("cancels what plays, speaks the stripped text at the clamped rate and reports start, words and one end", () => {
    const { synth, spoken } = installSynthesis();
    const calls: string[] = [];
    speak("## Hi *there*", { rate: 3, onStart: () => calls.push("start"), onBoundary: () => calls.push("word"), onEnd: () => calls.push("end") });
    expect(synth.cancels).toBe(1);
    const u = spoken[0]!;
    expect([u.text, u.rate, u.pitch]).toEqual(["Hi there", 2, 1]);
    u.onstart?.();
    u.onboundary?.({ name: "word" });
    u.onboundary?.({ name: "sentence" });
    u.onend?.();
    u.onerror?.();
    expect(calls).toEqual(["start", "word", "end"]);
  });

  it("reports the end when the synthesis throws", () => {
    const { synth } = installSynthesis();
    synth.speak.mockImplementation(() => {
      throw new Error("busy");
    });
    const onEnd = vi.fn();
    speak("text", { onEnd });
    expect(onEnd).toHaveBeenCalledTimes(1);
  });
});
