import { describe, expect, it } from "vitest";
import { chatRequestBody, presenceApology, streamAskChat, streamPresenceChat, type EventStreamOpener } from "./chatStream";
import { ApiError } from "../core/api";

type Call = [string, ...unknown[]];

function scripted(events: unknown[], failure?: Error): EventStreamOpener & { bodies: unknown[] } {
  const bodies: unknown[] = [];
  const opener = (_path: string, body: unknown) => {
    bodies.push(body);
    return (async function* () {
      for (const e of events) yield typeof e === "string" ? e : JSON.stringify(e);
      if (failure) throw failure;
    })();
  };
  return Object.assign(opener, { bodies });
}

function askRecorder() {
  const calls: Call[] = [];
  return {
    calls,
    handlers: {
      onChatId: (...a: unknown[]) => calls.push(["chatId", ...a]),
      onToolCall: (s: { tool: string; summary: string; detail: unknown; running: boolean; id: string }) =>
        calls.push(["toolCall", s.tool, s.summary, s.detail, s.running, /^t[0-9a-z]+$/.test(s.id)]),
      onToolResult: (...a: unknown[]) => calls.push(["toolResult", ...a]),
      onDelta: (...a: unknown[]) => calls.push(["delta", ...a]),
      onCitations: (...a: unknown[]) => calls.push(["citations", ...a]),
      onDone: () => calls.push(["done"]),
    },
  };
}

function presenceRecorder() {
  const calls: Call[] = [];
  return {
    calls,
    handlers: {
      onChatId: (...a: unknown[]) => calls.push(["chatId", ...a]),
      onToolCall: (...a: unknown[]) => calls.push(["toolCall", ...a]),
      onToolResult: (...a: unknown[]) => calls.push(["toolResult", ...a]),
      onDelta: (...a: unknown[]) => calls.push(["delta", ...a]),
      onCitations: (...a: unknown[]) => calls.push(["citations", ...a]),
      onDone: () => calls.push(["done"]),
    },
  };
}

const cite = { path: "notes/a.md", char_start: 0, char_end: 5 };

// Each case: the events of one stream, then what each client reports and resolves to.
const cases: Array<{ name: string; events: unknown[]; ask: Call[]; presence: Call[]; askText?: string; presenceText?: string }> = [
  {
    name: "a tool call carrying done: the Ask client keeps reading, the sidebar ends",
    events: [{ kind: "tool_call", tool: "search_vault", summary: "Searching", done: true }, { delta: "after" }, { done: true }],
    ask: [["toolCall", "search_vault", "Searching", undefined, true, true], ["delta", "after"], ["done"]],
    presence: [["toolCall", "search_vault", "Searching"], ["done"]],
    askText: "after",
    presenceText: "",
  },
  {
    name: "delta and citations together: the Ask client delivers both, the sidebar only the delta",
    events: [{ delta: "Hi", citations: [cite] }, { done: true }],
    ask: [["delta", "Hi"], ["citations", [cite]], ["done"]],
    presence: [["delta", "Hi"], ["done"]],
  },
  {
    name: "a tool result without tool and count",
    events: [{ kind: "tool_result" }, { done: true }],
    ask: [["toolResult", "tool", 0], ["done"]],
    presence: [["toolResult", undefined, undefined], ["done"]],
  },
  {
    name: "a stream that closes without done",
    events: [{ delta: "partial" }],
    ask: [["delta", "partial"]],
    presence: [["delta", "partial"], ["done"]],
  },
  {
    name: "data that is not a JSON object is skipped",
    events: ["null", "42", "[1,2]", "not json", '"text"', { delta: "ok", done: true }],
    ask: [["delta", "ok"], ["done"]],
    presence: [["delta", "ok"], ["done"]],
  },
  {
    name: "chat ids: Ask wants a text (with mc_prefix), the sidebar anything non-empty",
    events: [{ chat_id: "c1", mc_prefix: "p" }, { chat_id: "" }, { chat_id: 7 }, { chat_id: "c2" }, { done: true }],
    ask: [["chatId", "c1", "p"], ["chatId", ""], ["chatId", "c2"], ["done"]],
    presence: [["chatId", "c1"], ["chatId", 7], ["chatId", "c2"], ["done"]],
  },
  {
    name: "wrongly shaped pieces are ignored one by one",
    events: [
      { kind: "tool_call", tool: null, summary: 5, detail: null },
      { kind: "tool_result", tool: "search_vault", count: "many" },
      { delta: 12, citations: "nope" },
      { citations: [null, cite] },
      { done: "yes" },
      { delta: "end", done: true },
    ],
    ask: [
      ["toolCall", "tool", "", null, true, true],
      ["toolResult", "search_vault", 0],
      ["citations", [null, cite]],
      ["delta", "end"],
      ["done"],
    ],
    presence: [["toolCall", null, 5], ["toolResult", "search_vault", "many"], ["citations", [null, cite]], ["delta", "end"], ["done"]],
  },
];

describe("chat stream clients", () => {
  it.each(cases)("$name", async ({ events, ask, presence, askText, presenceText }) => {
    const a = askRecorder();
    const askResult = await streamAskChat({ prompt: "q" }, a.handlers, scripted(events));
    expect(a.calls).toEqual(ask);
    const p = presenceRecorder();
    const presenceResult = await streamPresenceChat({ prompt: "q" }, p.handlers, scripted(events));
    expect(p.calls).toEqual(presence);
    const deltas = (calls: Call[]) => calls.filter((c) => c[0] === "delta").map((c) => c[1]).join("");
    expect(askResult).toBe(askText ?? deltas(ask));
    expect(presenceResult).toBe(presenceText ?? deltas(presence));
  });

  it("a failure before any event: Ask rejects, the sidebar apologises and resolves", async () => {
    const error = new ApiError(500, "boom");
    const a = askRecorder();
    await expect(streamAskChat({ prompt: "q" }, a.handlers, scripted([], error))).rejects.toBe(error);
    expect(a.calls).toEqual([]);
    const p = presenceRecorder();
    await expect(streamPresenceChat({ prompt: "q" }, p.handlers, scripted([], error))).resolves.toBe(presenceApology);
    expect(p.calls).toEqual([["delta", presenceApology], ["done"]]);
  });

  it("a failure after some text: the sidebar keeps the text without the apology", async () => {
    const p = presenceRecorder();
    const result = await streamPresenceChat({ prompt: "q" }, p.handlers, scripted([{ delta: "so far" }], new TypeError("network")));
    expect(result).toBe("so far");
    expect(p.calls).toEqual([["delta", "so far"], ["done"]]);
    const a = askRecorder();
    await expect(streamAskChat({ prompt: "q" }, a.handlers, scripted([{ delta: "so far" }], new TypeError("network")))).rejects.toThrow("network");
    expect(a.calls).toEqual([["delta", "so far"]]);
  });

  it("shouldAbort is checked before each event and ends without onDone", async () => {
    let stop = false;
    const a = askRecorder();
    const result = await streamAskChat(
      { prompt: "q" },
      { ...a.handlers, shouldAbort: () => stop, onDelta: (t) => { a.calls.push(["delta", t]); stop = true; } },
      scripted([{ delta: "one" }, { delta: "two" }, { done: true }]),
    );
    expect(result).toBe("one");
    expect(a.calls).toEqual([["delta", "one"]]);
  });

  it("an abort ends a stalled stream at once and cancels the request", async () => {
    const controller = new AbortController();
    let cancelled = false;
    const stalled: EventStreamOpener = (_p, _b, signal) => ({
      [Symbol.asyncIterator]: () => ({
        next: () =>
          new Promise<IteratorResult<string>>((_resolve, reject) => {
            signal?.addEventListener("abort", () => { cancelled = true; reject(new DOMException("aborted", "AbortError")); });
          }),
        return: async () => ({ done: true, value: undefined }),
      }),
    });
    const pending = streamAskChat({ prompt: "q" }, { signal: controller.signal }, stalled);
    controller.abort();
    await expect(pending).resolves.toBe("");
    expect(cancelled).toBe(true);
  });

  it("the Ask body leaves out empty optional fields; the sidebar sends its request unchanged", async () => {
    expect(JSON.stringify(chatRequestBody({ chat_id: "", prompt: "p", llm_id: "", project_id: "" }))).toBe('{"prompt":"p"}');
    expect(JSON.stringify(chatRequestBody({ project_id: "x", llm_id: "m", prompt: "p", chat_id: "c" }))).toBe(
      '{"chat_id":"c","prompt":"p","llm_id":"m","project_id":"x"}',
    );
    const opener = scripted([{ done: true }]);
    await streamPresenceChat({ prompt: "p", llm_id: "m" }, {}, opener);
    expect(opener.bodies).toEqual([{ prompt: "p", llm_id: "m" }]);
  });

  it("tool call steps get distinct ids", async () => {
    const ids: string[] = [];
    await streamAskChat({ prompt: "q" }, { onToolCall: (s) => ids.push(s.id) }, scripted([{ kind: "tool_call" }, { kind: "tool_call" }]));
    expect(new Set(ids).size).toBe(2);
  });
});
