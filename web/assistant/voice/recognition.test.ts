import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ScriptedRecognizer } from "./fakeRecognizer";
import { SpeechListener, speechRecognitionAvailable, splitResults } from "./recognition";

function listenerWithLog() {
  const log: string[] = [];
  const listener = new SpeechListener(() => ScriptedRecognizer);
  const handlers = {
    onPartial: (t: string) => log.push(`partial:${t}`),
    onFinal: (t: string) => log.push(`final:${t}`),
    onError: (e: string) => log.push(`error:${e}`),
    onEnd: () => log.push("end"),
  };
  return { log, listener, handlers };
}

describe("SpeechListener", () => {
  beforeEach(() => ScriptedRecognizer.reset());

  it("reports partial, then final text, then the end, for one utterance", () => {
    const { log, listener, handlers } = listenerWithLog();
    expect(listener.start(handlers)).toBe(true);
    const rec = ScriptedRecognizer.last();
    expect([rec.interimResults, rec.continuous, rec.maxAlternatives]).toEqual([true, false, 1]);
    expect(listener.listening).toBe(true);
    rec.hear("show the ", true);
    rec.hear(" risks", false);
    rec.end();
    expect(log).toEqual(["partial:show the", "partial:risks", "final:show the", "end"]);
    expect(listener.listening).toBe(false);
  });

  it.each([
    ["aborted", []],
    ["no-speech", []],
    ["network", ["error:network"]],
    ["", ["error:error"]],
  ])("error %j is reported as %j", (name, reported) => {
    const { log, listener, handlers } = listenerWithLog();
    listener.start(handlers);
    ScriptedRecognizer.last().fail(name);
    expect(log).toEqual(reported);
  });

  it("reports unsupported without a recogniser", () => {
    const onError = vi.fn();
    expect(new SpeechListener(() => null).start({ onError })).toBe(false);
    expect(onError).toHaveBeenCalledWith("unsupported");
  });

  it("reports a failure to start and is not listening", () => {
    const { log, listener, handlers } = listenerWithLog();
    ScriptedRecognizer.failStart = true;
    expect(listener.start(handlers)).toBe(false);
    expect(log).toEqual(["error:recognition has already started"]);
    expect(listener.listening).toBe(false);
  });

  it("drops every event of an aborted utterance", () => {
    const { log, listener, handlers } = listenerWithLog();
    listener.start(handlers);
    const rec = ScriptedRecognizer.last();
    listener.abort();
    expect(rec.aborted).toBe(true);
    expect(listener.listening).toBe(false);
    rec.hear("late words");
    rec.fail("network");
    rec.end();
    expect(log).toEqual([]);
  });

  it("keeps a superseded utterance's events away from the new one", () => {
    const { listener } = listenerWithLog();
    const first: string[] = [];
    const second: string[] = [];
    listener.start({ onFinal: (t) => first.push(t), onEnd: () => first.push("end") });
    const old = ScriptedRecognizer.last();
    listener.start({ onFinal: (t) => second.push(t), onEnd: () => second.push("end") });
    old.hear("old");
    old.end();
    expect(listener.listening).toBe(true);
    ScriptedRecognizer.last().hear("new");
    ScriptedRecognizer.last().end();
    expect(first).toEqual([]);
    expect(second).toEqual(["new", "end"]);
  });

  it("still delivers the utterance after stop", () => {
    const { log, listener, handlers } = listenerWithLog();
    listener.start(handlers);
    const rec = ScriptedRecognizer.last();
    listener.stop();
    expect(rec.stopped).toBe(true);
    rec.hear("done");
    rec.end();
    expect(log).toEqual(["partial:done", "final:done", "end"]);
  });
});

describe("splitResults", () => {
  it("starts at the event's index and keeps final and interim apart", () => {
    const results = [
      Object.assign([{ transcript: "old " }], { isFinal: true }),
      Object.assign([{ transcript: "new " }], { isFinal: true }),
      Object.assign([], { isFinal: false }),
      Object.assign([{ transcript: "maybe" }], { isFinal: false }),
    ];
    expect(splitResults({ resultIndex: 1, results })).toEqual({ final: "new ", interim: "maybe" });
  });
});

describe("speechRecognitionAvailable", () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ["no window", undefined, false],
    ["standard", { SpeechRecognition: ScriptedRecognizer }, true],
    ["prefixed", { webkitSpeechRecognition: ScriptedRecognizer }, true],
    ["neither (the desktop window)", {}, false],
  ])("%s", (_, win, expected) => {
    vi.stubGlobal("window", win);
    expect(speechRecognitionAvailable()).toBe(expected);
  });
});
