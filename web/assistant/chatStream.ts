import { apiEventStream } from "../core/eventStream";
import { chatStreamPath, type ChatRequest, type ChatStreamEvent, type ToolCallStep } from "./chatTypes";

/** Opens an event stream and yields each event's data text; the signal cancels the request. */
export type EventStreamOpener = (path: string, body: unknown, signal?: AbortSignal) => AsyncIterable<string>;

const openApiStream: EventStreamOpener = (path, body, signal) => apiEventStream(path, body, { signal });

export interface AskChatHandlers {
  shouldAbort?: () => boolean;
  /** Aborting ends the reading at once and cancels the underlying request. */
  signal?: AbortSignal;
  onChatId?: (chatId: string, mcPrefix?: string) => void;
  onToolCall?: (step: ToolCallStep) => void;
  onToolResult?: (tool: string, count: number) => void;
  onDelta?: (text: string) => void;
  onCitations?: (citations: unknown[]) => void;
  onDone?: () => void;
}

export interface PresenceChatHandlers {
  onChatId?: (chatId: unknown) => void;
  onToolCall?: (tool: unknown, summary: unknown) => void;
  onToolResult?: (tool: unknown, count: unknown) => void;
  onDelta?: (text: string) => void;
  onCitations?: (citations: unknown[]) => void;
  onDone?: () => void;
}

export const presenceApology = "I couldn't reach your vault just now. Please try again.";
/** What a live region says when an answer has finished (the Ask view and the Presence sidebar). */
export const readyAnnouncement = "Answer ready.";

/** Parses one event's data; anything but a JSON object is skipped. */
export function parseChatEvent(data: string): ChatStreamEvent | null {
  let value: unknown;
  try {
    value = JSON.parse(data);
  } catch {
    return null;
  }
  return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as ChatStreamEvent) : null;
}

/** The body of a question: optional fields with empty values are left out. */
export function chatRequestBody(req: ChatRequest): ChatRequest {
  const body: ChatRequest = {} as ChatRequest;
  if (req.chat_id) body.chat_id = req.chat_id;
  body.prompt = req.prompt;
  if (req.llm_id) body.llm_id = req.llm_id;
  if (req.project_id) body.project_id = req.project_id;
  return body;
}

let stepCounter = 0;

export function makeToolCallStep(event: ChatStreamEvent, now = Date.now()): ToolCallStep {
  const id = "t" + now.toString(36) + (stepCounter++).toString(36);
  return {
    id,
    tool: typeof event.tool === "string" && event.tool !== "" ? event.tool : "tool",
    summary: typeof event.summary === "string" ? event.summary : "",
    detail: event.detail,
    running: true,
  };
}

function resultCount(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

/**
 * Iterates a stream until it ends or the signal aborts. A stalled read must not keep a
 * stopped answer alive, so the abort is raced against the pending read.
 */
async function* untilAborted(source: AsyncIterable<string>, signal?: AbortSignal): AsyncGenerator<string> {
  const iterator = source[Symbol.asyncIterator]();
  let onAbort: (() => void) | undefined;
  const aborted = new Promise<IteratorResult<string>>((resolve) => {
    onAbort = () => resolve({ done: true, value: undefined });
    signal?.addEventListener("abort", onAbort, { once: true });
  });
  let finished = false;
  try {
    while (!signal?.aborted) {
      const next = iterator.next();
      // A read cancelled by the abort rejects later; nobody is waiting for it any more.
      next.catch(() => undefined);
      const result = await Promise.race([next, aborted]);
      if (result.done) {
        finished = !signal?.aborted;
        return;
      }
      yield result.value;
    }
  } finally {
    if (onAbort) signal?.removeEventListener("abort", onAbort);
    if (!finished) void iterator.return?.()?.catch(() => undefined);
  }
}

/** Streams an answer for the Ask view; resolves to the answer text, rejects on transport failure. */
export async function streamAskChat(
  req: ChatRequest,
  handlers: AskChatHandlers = {},
  open: EventStreamOpener = openApiStream,
): Promise<string> {
  let answer = "";
  if (handlers.signal?.aborted) return answer;
  for await (const data of untilAborted(open(chatStreamPath, chatRequestBody(req), handlers.signal), handlers.signal)) {
    if (handlers.shouldAbort?.()) break;
    const event = parseChatEvent(data);
    if (!event) continue;
    if (typeof event.chat_id === "string") {
      if (typeof event.mc_prefix === "string") handlers.onChatId?.(event.chat_id, event.mc_prefix);
      else handlers.onChatId?.(event.chat_id);
    }
    if (event.kind === "tool_call") {
      handlers.onToolCall?.(makeToolCallStep(event));
      continue;
    }
    if (event.kind === "tool_result") {
      const tool = typeof event.tool === "string" && event.tool !== "" ? event.tool : "tool";
      handlers.onToolResult?.(tool, resultCount(event.count));
      continue;
    }
    if (typeof event.delta === "string") {
      answer += event.delta;
      handlers.onDelta?.(event.delta);
    }
    if (Array.isArray(event.citations)) handlers.onCitations?.(event.citations);
    if (event.done === true) {
      handlers.onDone?.();
      break;
    }
  }
  return answer;
}

/** Streams an answer for the sidebar; never rejects: a failure becomes the apology text. */
export async function streamPresenceChat(
  req: ChatRequest,
  handlers: PresenceChatHandlers = {},
  open: EventStreamOpener = openApiStream,
): Promise<string> {
  let answer = "";
  let doneCalled = false;
  const finish = () => {
    if (doneCalled) return;
    doneCalled = true;
    handlers.onDone?.();
  };
  try {
    for await (const data of open(chatStreamPath, req)) {
      const event = parseChatEvent(data);
      if (!event) continue;
      if (event.chat_id !== undefined && event.chat_id !== null && event.chat_id !== "") handlers.onChatId?.(event.chat_id);
      if (event.kind === "tool_call") handlers.onToolCall?.(event.tool, event.summary);
      else if (event.kind === "tool_result") handlers.onToolResult?.(event.tool, event.count);
      else if (typeof event.delta === "string") {
        answer += event.delta;
        handlers.onDelta?.(event.delta);
      } else if (Array.isArray(event.citations)) handlers.onCitations?.(event.citations);
      if (event.done === true) {
        finish();
        return answer;
      }
    }
  } catch {
    if (answer === "") {
      answer = presenceApology;
      handlers.onDelta?.(answer);
    }
  }
  finish();
  return answer;
}
