import { beforeEach, describe, expect, it, vi } from "vitest";
import { createDictation, maxFailedRuns, restartDelayMs, type DictationDeps } from "./dictation";
import { ScriptedRecognizer } from "./fakeRecognizer";

function setup(recognizer: DictationDeps["recognizer"] = () => ScriptedRecognizer) {
  const timers: Array<{ cb: () => void; ms: number; cleared: boolean }> = [];
  const meter = { starts: 0, stops: 0 };
  const dictation = createDictation({
    recognizer,
    startMeter: () => void (meter.starts += 1),
    stopMeter: () => void (meter.stops += 1),
    setTimer: (cb, ms) => {
      const t = { cb, ms, cleared: false };
      timers.push(t);
      return t;
    },
    clearTimer: (h) => void ((h as { cleared: boolean }).cleared = true),
  });
  const texts: string[] = [];
  const ends: string[] = [];
  const runTimers = () => {
    for (const t of timers.splice(0)) if (!t.cleared) t.cb();
  };
  return { dictation, timers, meter, texts, ends, runTimers, start: () => dictation.start({ onText: (t) => texts.push(t), onEnd: (e) => ends.push(e) }) };
}

describe("dictation", () => {
  beforeEach(() => ScriptedRecognizer.reset());

  it("is refused without speech recognition and opens no microphone", () => {
    const s = setup(() => null);
    expect(s.start()).toBe(false);
    expect(s.meter.starts).toBe(0);
  });

  it("keeps the transcript growing across recognisers reopened 120 ms after each end", () => {
    const s = setup();
    expect(s.start()).toBe(true);
    expect(s.meter.starts).toBe(1);
    const first = ScriptedRecognizer.last();
    expect([first.continuous, first.interimResults]).toEqual([true, true]);
    first.hear("open the", false);
    first.hear("open the plan");
    first.end();
    expect(s.timers.map((t) => t.ms)).toEqual([restartDelayMs]);
    s.runTimers();
    const second = ScriptedRecognizer.last();
    expect(second).not.toBe(first);
    second.hear("for today", false);
    expect(s.texts).toEqual(["open the", "open the plan", "open the plan for today"]);
    // Words still being recognised are dropped from what stop returns.
    expect(s.dictation.stop()).toBe("open the plan");
    expect([second.stopped, second.aborted]).toEqual([true, true]);
    expect(s.meter.stops).toBe(1);
    expect(s.ends).toEqual([]);
  });

  it.each(["not-allowed", "service-not-allowed"])("a refusal (%s) ends dictation at once, without a restart", (error) => {
    const s = setup();
    s.start();
    const rec = ScriptedRecognizer.last();
    rec.fail(error);
    rec.end();
    s.runTimers();
    expect(s.ends).toEqual([error]);
    expect(s.meter.stops).toBe(1);
    expect(ScriptedRecognizer.made.length).toBe(1);
    expect(s.dictation.isActive()).toBe(false);
  });

  it("gives up after a few recognisers in a row fail without a result", () => {
    const s = setup();
    s.start();
    for (let i = 0; i < maxFailedRuns; i++) {
      const rec = ScriptedRecognizer.last();
      rec.fail("network");
      rec.end();
      s.runTimers();
    }
    expect(s.ends).toEqual(["network"]);
    expect(ScriptedRecognizer.made.length).toBe(maxFailedRuns);
    expect(s.dictation.isActive()).toBe(false);
    expect(s.meter.stops).toBe(1);
  });

  it("counts only failures in a row: a result in between starts the count again", () => {
    const s = setup();
    s.start();
    const failOnce = () => {
      const rec = ScriptedRecognizer.last();
      rec.fail("no-speech");
      rec.end();
      s.runTimers();
    };
    for (let i = 0; i < maxFailedRuns - 1; i++) failOnce();
    ScriptedRecognizer.last().hear("still here");
    ScriptedRecognizer.last().end();
    s.runTimers();
    for (let i = 0; i < maxFailedRuns - 1; i++) failOnce();
    expect(s.ends).toEqual([]);
    expect(s.dictation.isActive()).toBe(true);
  });

  it("retries a recogniser that cannot start, then gives up", () => {
    const s = setup();
    ScriptedRecognizer.failStart = true;
    expect(s.start()).toBe(true);
    for (let i = 0; i < maxFailedRuns; i++) s.runTimers();
    expect(s.ends).toEqual(["start-failed"]);
    expect(s.dictation.isActive()).toBe(false);
  });

  it("ignores a stopped dictation's late events and pending restart", () => {
    const s = setup();
    s.start();
    const old = ScriptedRecognizer.last();
    old.end();
    expect(s.dictation.stop()).toBe("");
    expect(s.timers[0]!.cleared).toBe(true);
    // A new dictation starts; the old recogniser's late events must not reach it.
    const texts: string[] = [];
    s.dictation.start({ onText: (t) => texts.push(t) });
    old.hear("ghost words");
    old.end();
    ScriptedRecognizer.last().hear("real words");
    expect(texts).toEqual(["real words"]);
    expect(ScriptedRecognizer.made.length).toBe(2);
  });

  it("stop without a start returns an empty text and leaves the meter alone", () => {
    const s = setup();
    expect(s.dictation.stop()).toBe("");
    expect(s.meter.stops).toBe(0);
    vi.restoreAllMocks();
  });
});
