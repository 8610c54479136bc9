import { beforeEach, describe, expect, it, vi } from "vitest";
import { signal } from "@preact/signals";
import type { AskChatHandlers } from "./chatStream";
import type { ChatRequest } from "./chatTypes";

const storage = new Map<string, string>();
vi.stubGlobal("window", {
  localStorage: {
    getItem: (k: string) => storage.get(k) ?? null,
    setItem: (k: string, v: string) => void storage.set(k, v),
    removeItem: (k: string) => void storage.delete(k),
  },
});

const { createAskSession, interruptedAnnouncement, readyAnnouncement, loadFailedNotice } = await import("./askSession");
const { selectedModelId } = await import("./models");
const { pendingApprovals, setAlwaysAllow } = await import("./toolRisk");

/** A chat stream driven by the test: each call waits for the test to feed it events. */
function controlledStream() {
  const calls: Array<{ req: ChatRequest; handlers: AskChatHandlers; finish: (error?: Error) => void }> = [];
  const stream = (req: ChatRequest, handlers: AskChatHandlers = {}) =>
    new Promise<string>((resolve, reject) => {
      let text = "";
      const call = {
        req,
        handlers: {
          ...handlers,
          onDelta: (t: string) => {
            text += t;
            handlers.onDelta?.(t);
          },
        },
        finish: (error?: Error) => (error ? reject(error) : resolve(text)),
      };
      handlers.signal?.addEventListener("abort", () => resolve(text));
      calls.push(call);
    });
  return { stream, calls };
}

const registry = {
  llms: [
    { id: "m1", name: "Claude 3 Haiku", provider: "anthropic" },
    { id: "m2", name: "Llama", provider: "ollama", default: true },
  ],
};

function session(overrides: Record<string, unknown> = {}) {
  const { stream, calls } = controlledStream();
  const opened: Array<[string, unknown]> = [];
  const replies: Record<string, unknown> = {
    "/api/mobile/llm-registry": registry,
    "/api/mobile/projects": { projects: [{ id: "p1", name: "Apollo" }] },
    ...overrides,
  };
  const s = createAskSession({
    stream: stream as never,
    getJson: async (path) => {
      const reply = replies[path];
      if (reply instanceof Error) throw reply;
      if (reply === undefined) throw new Error("404 " + path);
      return reply;
    },
    schedule: (cb) => cb(),
    now: () => 1_700_000_000_000,
    stopSpeaking: () => undefined,
    openDocument: (path, options) => void opened.push([path, options]),
    documentPane: signal(false),
  });
  return { s, calls, opened };
}

const lastTurn = (s: ReturnType<typeof session>["s"]) => s.turns.value[s.turns.value.length - 1]!;
const tick = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => {
  storage.clear();
  selectedModelId.value = "";
  pendingApprovals.value = [];
  setAlwaysAllow("write_vault_file", false);
});

describe("Ask session", () => {
  it("selects the registry default when the stored model is not listed", async () => {
    selectedModelId.value = "gone";
    const { s } = session();
    await s.start();
    expect(selectedModelId.value).toBe("m2");
    expect(storage.get("quelvo.ask.llm")).toBe("m2");
    expect(s.projects.value).toEqual([{ id: "p1", name: "Apollo" }]);
  });

  it("a failing registry leaves an empty model list and keeps the choice", async () => {
    selectedModelId.value = "kept";
    const { s } = session({ "/api/mobile/llm-registry": new Error("down") });
    await s.start();
    expect(s.models.value).toEqual([]);
    expect(selectedModelId.value).toBe("kept");
  });

  it("streams an answer: chat id, tool steps, citations, text and the end", async () => {
    const { s, calls, opened } = session();
    await s.start();
    s.chooseModel("m1");
    s.projectId.value = "p1";
    const answer = s.ask("What changed?");
    const { req, handlers } = calls[0]!;
    expect(req).toEqual({ chat_id: "", prompt: "What changed?", llm_id: "m1", project_id: "p1" });
    handlers.onChatId!("c-1");
    handlers.onChatId!("c-2");
    handlers.onToolCall!({ id: "t1", tool: "search_vault", summary: "Searching", detail: { q: "x" }, running: true });
    handlers.onToolCall!({ id: "t2", tool: "search_vault", summary: "Again", detail: null, running: true });
    handlers.onToolResult!("search_vault", 3);
    handlers.onDelta!("Hello ");
    handlers.onDelta!("world");
    handlers.onCitations!([{ path: "a.md", page: 2, excerpt: "passage" }, { path: "a.md", page: 2, excerpt: "dup" }, null]);
    handlers.onDone!();
    calls[0]!.finish();
    expect(await answer).toBe("Hello world");
    const turn = lastTurn(s);
    expect(s.chatId.value).toBe("c-1");
    expect(turn.text).toBe("Hello world");
    expect(turn.tools.map((t) => [t.id, t.running, t.count])).toEqual([["t1", true, undefined], ["t2", false, 3]]);
    expect(turn.citations).toHaveLength(1);
    expect(turn.grounded).toBe(true);
    expect(turn.llmLabel).toBe("Anthropic");
    expect(turn.toolsCapable).toBe(true);
    expect(turn.streaming).toBe(false);
    expect(turn.followups[0]).toBe("Go deeper on a");
    expect(opened).toEqual([["a.md", { page: 2, search: "passage" }]]);
    expect(s.documentOpen.value).toBe(true);
    expect(s.busy.value).toBe(false);
    expect(s.announcement.value).toBe(readyAnnouncement);
    expect(JSON.parse(storage.get("quelvo.desk.ask.convModel")!)).toEqual({ "c-1": "m1", "c-2": "m1" });
  });

  it("a later citations event replaces the list and opens its first source again", async () => {
    const { s, calls, opened } = session();
    await s.start();
    void s.ask("q");
    const h = calls[0]!.handlers;
    h.onCitations!([{ path: "a.md", excerpt: "one" }]);
    h.onCitations!([{ path: "b.md", page: 4 }, { path: "c.md" }]);
    h.onCitations!([]);
    expect(opened).toEqual([["a.md", { page: undefined, search: "one" }], ["b.md", { page: 4, search: undefined }]]);
    expect(lastTurn(s)).toMatchObject({ citations: [], grounded: false });
  });

  it("tool calls that need attention add approvals unless always allowed", async () => {
    const { s, calls } = session();
    await s.start();
    void s.ask("write it");
    const h = calls[0]!.handlers;
    h.onChatId!("c9");
    h.onToolCall!({ id: "t1", tool: "write_vault_file", summary: "Write a.md", detail: { path: "a.md" }, running: true });
    expect(pendingApprovals.value.map((p) => [p.id, p.tool, p.chatId])).toEqual([["t1", "write_vault_file", "c9"]]);
    expect(s.contextOpen.value).toBe(true);
    setAlwaysAllow("write_vault_file", true);
    h.onToolCall!({ id: "t2", tool: "write_vault_file", summary: "", detail: null, running: true });
    h.onToolCall!({ id: "t3", tool: "search_vault", summary: "", detail: null, running: true });
    expect(pendingApprovals.value).toHaveLength(1);
    expect(lastTurn(s).tools).toHaveLength(3);
  });

  it.each([
    ["a transport failure", (finish: (e?: Error) => void) => finish(new Error("api 500: boom"))],
    ["an end without done", (finish: (e?: Error) => void) => finish()],
  ])("%s marks the turn interrupted and Retry reuses it", async (_name, end) => {
    const { s, calls } = session();
    await s.start();
    const first = s.ask("Q");
    calls[0]!.handlers.onDelta!("partial");
    end(calls[0]!.finish);
    await first;
    expect(lastTurn(s)).toMatchObject({ failed: true, streaming: false, text: "partial", followups: [] });
    expect(s.retryPrompt.value).toBe("Q");
    expect(s.announcement.value).toBe(interruptedAnnouncement);
    const turnsBefore = s.turns.value.length;
    const again = s.retry();
    expect(s.turns.value).toHaveLength(turnsBefore);
    expect(lastTurn(s)).toMatchObject({ failed: false, streaming: true, text: "" });
    expect(s.retryPrompt.value).toBeNull();
    calls[1]!.handlers.onDelta!("full");
    calls[1]!.handlers.onDone!();
    calls[1]!.finish();
    await again;
    expect(lastTurn(s)).toMatchObject({ failed: false, text: "full" });
  });

  it("stop frees the view at once and the stopped answer never writes into the next one", async () => {
    const { s, calls } = session();
    await s.start();
    const first = s.ask("one");
    calls[0]!.handlers.onDelta!("kept");
    await expect(s.ask("refused while busy")).resolves.toBe("");
    s.stop();
    expect(s.busy.value).toBe(false);
    const stoppedTurn = lastTurn(s);
    expect(stoppedTurn).toMatchObject({ streaming: false, text: "kept", failed: false });
    expect(calls[0]!.handlers.signal!.aborted).toBe(true);
    await first;
    void s.ask("two");
    // Late events of the stopped answer arrive after the new question.
    const old = calls[0]!.handlers;
    old.onDelta!("LATE");
    old.onToolCall!({ id: "x", tool: "delete_vault_file", summary: "", detail: null, running: true });
    old.onCitations!([{ path: "late.md" }]);
    old.onChatId!("late-chat");
    calls[1]!.handlers.onDelta!("fresh");
    const turns = s.turns.value.filter((t) => t.role === "assistant");
    expect(turns.map((t) => t.text)).toEqual(["kept", "fresh"]);
    expect(turns[0]!.tools).toEqual([]);
    expect(pendingApprovals.value).toEqual([]);
    expect(s.chatId.value).toBe("");
    expect(s.busy.value).toBe(true);
    expect(s.retryPrompt.value).toBeNull();
  });

  it("deltas arriving within one frame are applied together", async () => {
    const frames: Array<() => void> = [];
    const { stream, calls } = controlledStream();
    const s = createAskSession({ stream: stream as never, getJson: async () => ({}), schedule: (cb) => void frames.push(cb), stopSpeaking: () => undefined });
    void s.ask("q");
    const updates: string[] = [];
    const unsubscribe = s.turns.subscribe((t) => updates.push(t[t.length - 1]?.text ?? ""));
    for (const piece of ["a", "b", "c"]) calls[0]!.handlers.onDelta!(piece);
    expect(frames).toHaveLength(1);
    frames.shift()!();
    calls[0]!.handlers.onDelta!("d");
    frames.shift()!();
    unsubscribe();
    expect(updates.slice(1)).toEqual(["abc", "abcd"]);
  });

  it("loading a conversation replaces the transcript and clears a pending retry", async () => {
    const detailPath = "/api/mobile/chat/c%201?date=2026-01-02";
    const { s, calls } = session({
      [detailPath]: { messages: [{ role: "user", content: "hi" }, { role: "system", content: "x" }, { role: "assistant", content: "yo", llm_label: "OpenAI" }], llm_id: "m1" },
    });
    await s.start();
    const q = s.ask("fails");
    calls[0]!.finish(new Error("network"));
    await q;
    expect(s.retryPrompt.value).toBe("fails");
    await s.openConversation({ chat_id: "c 1", updated_at: "2026-01-02", llm_id: "m2" });
    expect(s.retryPrompt.value).toBeNull();
    expect(s.turns.value.map((t) => [t.role, t.text, t.llmLabel])).toEqual([["user", "hi", ""], ["assistant", "yo", "OpenAI"]]);
    expect(s.chatId.value).toBe("c 1");
    expect(selectedModelId.value).toBe("m1");
  });

  it("a question asked while a conversation is still loading keeps its own transcript", async () => {
    const detailPath = "/api/mobile/chat/c%201?date=2026-01-02";
    let deliver: (reply: unknown) => void = () => undefined;
    const pending = new Promise((resolve) => (deliver = resolve));
    const { s, calls } = session({ [detailPath]: pending });
    await s.start();
    const opening = s.openConversation({ chat_id: "c 1", updated_at: "2026-01-02" });
    const q = s.ask("new question");
    deliver({ messages: [{ role: "user", content: "old" }], llm_id: "m1" });
    await opening;
    calls[0]!.handlers.onDone!();
    calls[0]!.finish();
    await q;
    expect(s.turns.value[0]!.text).toBe("new question");
    expect(s.chatId.value).not.toBe("c 1");
  });

  it("a conversation that fails to load leaves the transcript and shows a notice", async () => {
    const { s, calls } = session();
    await s.start();
    const q = s.ask("keep me");
    calls[0]!.handlers.onDone!();
    calls[0]!.finish();
    await q;
    await s.openConversation({ chat_id: "missing" });
    expect(s.notice.value).toBe(loadFailedNotice);
    expect(s.turns.value[0]!.text).toBe("keep me");
  });

  it("new chat stops the answer and forgets the conversation", async () => {
    const { s, calls } = session();
    await s.start();
    void s.ask("q");
    calls[0]!.handlers.onChatId!("c1");
    s.documentOpen.value = true;
    s.newChat();
    await tick();
    expect([s.turns.value.length, s.chatId.value, s.busy.value, s.documentOpen.value]).toEqual([0, "", false, false]);
    expect(calls[0]!.handlers.signal!.aborted).toBe(true);
  });
});

describe("stream handler guard", () => {
  it("handlers run while live and do nothing after; missing handlers stay missing", async () => {
    const { whileLive } = await import("./askSession");
    const seen: string[] = [];
    let live = true;
    const guarded = whileLive<{ onDelta?: (t: string) => void; onDone?: () => void }>({ onDelta: (t) => void seen.push(t) }, () => live);
    guarded.onDelta!("a");
    live = false;
    guarded.onDelta!("b");
    expect(seen).toEqual(["a"]);
    expect(guarded.onDone).toBeUndefined();
  });
});
