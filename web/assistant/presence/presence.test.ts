import { describe, expect, it } from "vitest";
import { presenceApology, type PresenceChatHandlers } from "../chatStream";
import type { ChatRequest } from "../chatTypes";
import type { SpeakOptions } from "../voice/speech";
import type { ContainerResult } from "../voice/container";
import { answerTail, citationPath, createPresence, presenceAnnouncement, presenceRequest, recognitionUnavailableNotice, searchingText, type PresenceDeps } from "./presence";

function deferred<T>() {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}
const flush = () => new Promise((r) => setTimeout(r, 0));

interface Stream {
  req: ChatRequest;
  handlers: PresenceChatHandlers;
  done: ReturnType<typeof deferred<string>>;
}

function setup(overrides: Partial<PresenceDeps> = {}) {
  const streams: Stream[] = [];
  const log: string[] = [];
  const spoken: Array<{ text: string; options: SpeakOptions }> = [];
  let dictation: { onText: (t: string) => void; onEnd?: (e: string) => void } | null = null;
  let dictated = "";
  const deps: PresenceDeps = {
    stream: (req, handlers) => {
      const done = deferred<string>();
      streams.push({ req, handlers, done });
      return done.promise;
    },
    fetchModels: async () => [],
    selectedModelId: () => "",
    focusedProjectId: () => "",
    addContextItem: (path, via, title) => log.push(`add:${path}:${via}:${title ?? ""}`),
    openDocument: (path) => log.push(`open:${path}`),
    isMobileContainer: () => false,
    recognizeInContainer: async () => ({}),
    dictationAvailable: () => true,
    startDictation: (onText, onEnd) => {
      dictation = onEnd ? { onText, onEnd } : { onText };
      log.push("dictate");
      return true;
    },
    stopDictation: () => {
      log.push("stopDictation");
      const text = dictated;
      dictated = "";
      return text;
    },
    speechOutputAvailable: () => true,
    speak: (text, options) => spoken.push({ text, options }),
    stopSpeaking: () => log.push("stopSpeaking"),
    startEnvelope: () => log.push("envelope"),
    bumpEnvelope: () => log.push("bump"),
    stopEnvelope: () => log.push("stopEnvelope"),
    ...overrides,
  };
  const presence = createPresence(deps);
  return {
    presence,
    streams,
    log,
    spoken,
    dictation: () => dictation!,
    setDictated: (t: string) => (dictated = t),
    finish: async (i: number, text: string) => {
      streams[i]!.done.resolve(text);
      await flush();
    },
  };
}

describe("pure helpers", () => {
  it("shows the last 260 characters of a long answer", () => {
    const answer = "x".repeat(740) + "y".repeat(260);
    expect(answerTail(answer)).toBe("y".repeat(260));
    expect(answerTail("short")).toBe("short");
  });

  it.each([
    [{ path: "a.md", source: "b.md" }, "a.md"],
    [{ path: "", source: "b.md" }, "b.md"],
    [{ file: "c.pdf", doc: "d.md" }, "c.pdf"],
    [{ doc: "d.md" }, "d.md"],
    [{ path: 5 }, ""],
    ["a.md", ""],
    [null, ""],
  ])("citation %j has the path %j", (entry, path) => {
    expect(citationPath(entry)).toBe(path);
  });

  it.each([
    [["q", "", ""], { prompt: "q" }],
    [["q", "m1", ""], { prompt: "q", llm_id: "m1" }],
    [["q", "", "p1"], { prompt: "q", project_id: "p1" }],
  ] as const)("request %j", ([prompt, llm, project], body) => {
    expect(presenceRequest(prompt, llm, project)).toEqual(body);
  });
});

describe("asking", () => {
  it("streams an answer: tool summary, citations, tail and idle at the end", async () => {
    const s = setup({ selectedModelId: () => "m1", focusedProjectId: () => "atlas" });
    s.presence.askText.value = "  what is due? ";
    void s.presence.ask();
    expect([s.presence.state.value, s.presence.askText.value]).toEqual(["thinking", ""]);
    expect(s.streams[0]!.req).toEqual({ prompt: "what is due?", llm_id: "m1", project_id: "atlas" });
    const h = s.streams[0]!.handlers;
    h.onToolCall?.("search", "");
    expect(s.presence.answer.value).toBe(searchingText);
    h.onToolCall?.("read", "Reading plan.md");
    expect(s.presence.answer.value).toBe("Reading plan.md");
    h.onCitations?.([{ path: "a.md", title: "Alpha" }, { source: "b.md" }, { excerpt: "no path" }, { doc: "c.md" }]);
    expect(s.log).toEqual(["add:a.md:qUELVo:Alpha", "open:a.md", "add:b.md:qUELVo:", "add:c.md:qUELVo:"]);
    h.onDelta?.("Two things");
    expect(s.presence.state.value).toBe("speaking");
    h.onToolCall?.("search", "late tool");
    expect(s.presence.answer.value).toBe("Two things");
    await s.finish(0, "Two things");
    expect(s.presence.state.value).toBe("idle");
    expect(s.spoken).toEqual([]);
  });

  it("opens the first citation only when it has a path", () => {
    const s = setup();
    void s.presence.ask("q");
    s.streams[0]!.handlers.onCitations?.([{ title: "none" }, { path: "b.md" }]);
    expect(s.log).toEqual(["add:b.md:qUELVo:"]);
  });

  it("a blank question does nothing", () => {
    const s = setup();
    void s.presence.ask("   ");
    expect(s.streams).toHaveLength(0);
  });

  it("speaks the answer with voice replies on, bumping the envelope per word, then idles", async () => {
    const s = setup();
    s.presence.setVoiceReplies(true);
    void s.presence.ask("q");
    s.streams[0]!.handlers.onDelta?.("**Hello** there");
    await s.finish(0, "**Hello** there");
    expect(s.presence.state.value).toBe("speaking");
    expect(s.spoken[0]!.text).toBe("**Hello** there");
    expect(s.spoken[0]!.options.rate).toBeUndefined();
    s.spoken[0]!.options.onBoundary?.();
    s.spoken[0]!.options.onEnd?.();
    expect(s.log).toEqual(["envelope", "bump", "stopEnvelope"]);
    expect(s.presence.state.value).toBe("idle");
  });

  it("turning voice replies off mid-speech stops speech and the envelope and idles", async () => {
    const s = setup();
    s.presence.setVoiceReplies(true);
    void s.presence.ask("q");
    s.streams[0]!.handlers.onDelta?.("Hi");
    await s.finish(0, "Hi");
    s.presence.setVoiceReplies(false);
    expect(s.log).toEqual(expect.arrayContaining(["stopSpeaking", "stopEnvelope"]));
    expect(s.presence.state.value).toBe("idle");
  });

  it("a newer question supersedes an older one still streaming", async () => {
    const s = setup();
    s.presence.setVoiceReplies(true);
    void s.presence.ask("first");
    void s.presence.ask("second");
    s.streams[0]!.handlers.onDelta?.("old words");
    s.streams[0]!.handlers.onCitations?.([{ path: "old.md" }]);
    expect(s.presence.answer.value).toBe("");
    await s.finish(0, "old words");
    expect(s.presence.state.value).toBe("thinking");
    expect(s.spoken).toEqual([]);
    s.streams[1]!.handlers.onDelta?.("new words");
    await s.finish(1, "new words");
    expect(s.spoken.map((x) => x.text)).toEqual(["new words"]);
  });

  it("the end of a superseded reply's speech leaves the newer one alone", async () => {
    const s = setup();
    s.presence.setVoiceReplies(true);
    void s.presence.ask("first");
    s.streams[0]!.handlers.onDelta?.("one");
    await s.finish(0, "one");
    void s.presence.ask("second");
    s.streams[1]!.handlers.onDelta?.("two");
    await s.finish(1, "two");
    s.spoken[0]!.options.onEnd?.();
    expect(s.presence.state.value).toBe("speaking");
  });
});

describe("voice action", () => {
  it("dictates into the ask box, and a second tap asks the final text", () => {
    const s = setup();
    s.presence.askText.value = "typed";
    s.presence.voiceAction();
    expect(s.presence.state.value).toBe("listening");
    expect(s.presence.askText.value).toBe("");
    s.dictation().onText("open the plan");
    expect(s.presence.askText.value).toBe("open the plan");
    s.setDictated("open the plan");
    s.presence.voiceAction();
    expect(s.streams[0]!.req.prompt).toBe("open the plan");
    expect(s.presence.state.value).toBe("thinking");
  });

  it("a refusal ends listening; a late transcript of that dictation changes nothing", () => {
    const s = setup();
    s.presence.voiceAction();
    const d = s.dictation();
    d.onEnd?.("not-allowed");
    expect(s.presence.state.value).toBe("idle");
    s.presence.voiceAction();
    d.onText("ghost");
    expect(s.presence.askText.value).toBe("");
  });

  it("stopping with nothing said asks nothing", () => {
    const s = setup();
    s.presence.voiceAction();
    s.presence.voiceAction();
    expect(s.streams).toHaveLength(0);
    expect(s.presence.state.value).toBe("idle");
  });

  it("says recognition is unavailable where the page has none (the desktop window)", () => {
    const s = setup({ dictationAvailable: () => false });
    s.presence.voiceAction();
    expect(s.presence.notice.value).toBe(recognitionUnavailableNotice);
    expect(s.presence.state.value).toBe("idle");
    expect(s.log).not.toContain("dictate");
  });

  it.each<[string, ContainerResult, boolean]>([
    ["text", { text: "what changed" }, true],
    ["empty", { text: "" }, false],
    ["refused", { denied: true }, false],
    ["unavailable", { unavailable: true }, false],
  ])("inside the mobile container, a result with %s", async (_, result, asks) => {
    const pending = deferred<ContainerResult>();
    const s = setup({ isMobileContainer: () => true, recognizeInContainer: () => pending.promise });
    s.presence.voiceAction();
    expect(s.presence.state.value).toBe("listening");
    // Taps while the container listens are ignored.
    s.presence.voiceAction();
    expect(s.log).not.toContain("stopDictation");
    pending.resolve(result);
    await flush();
    expect(s.streams.length).toBe(asks ? 1 : 0);
    expect(s.presence.state.value).toBe(asks ? "thinking" : "idle");
    expect(s.presence.notice.value).toBeNull();
  });

  it("leaving stops dictation, speech and the envelope, and a later answer changes nothing", async () => {
    const s = setup();
    s.presence.setVoiceReplies(true);
    void s.presence.ask("q");
    s.presence.dispose();
    expect(s.log).toEqual(expect.arrayContaining(["stopDictation", "stopSpeaking", "stopEnvelope"]));
    s.streams[0]!.handlers.onDelta?.("late");
    await s.finish(0, "late");
    expect(s.spoken).toEqual([]);
  });
});

describe("presenceAnnouncement", () => {
  it.each<[string, Parameters<typeof presenceAnnouncement>[0], string, string]>([
    ["a finished answer, whatever its tail", "idle", "…ng(tiers) { return tiers.map((t) => t.pri", "Answer ready."],
    ["the apology is said as it is", "idle", presenceApology, presenceApology],
    ["nothing while the answer streams", "speaking", "Partial answ", ""],
    ["nothing while it is searched", "thinking", "Searching your vault…", ""],
    ["nothing before any answer", "idle", "", ""],
  ])("%s", (_name, state, answer, said) => {
    expect(presenceAnnouncement(state, answer)).toBe(said);
  });
});
