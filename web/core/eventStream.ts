/**
 * Server-sent event streams.
 *
 * - `EventStreamParser`: pure framing. Lines end with LF, CRLF or CR (also split across chunks);
 *   a blank line ends an event; "data:" with or without one space adds a data line; other
 *   fields and comments are ignored; an event with data yields its lines joined by LF.
 * - `readEventStream`: decodes a byte stream as UTF-8 and yields each event's data; stopping
 *   early cancels the stream.
 * - `apiEventStream`: sends the request like every API request and reads its reply; stopping
 *   early also aborts the request.
 */
import { ApiError, apiBase, apiHeaders } from "./api";

const LINE_END = /\r\n|\r|\n/g;

export class EventStreamParser {
  /** Pieces of the line not yet ended, kept apart so a long line costs linear time, not a re-scan per chunk. */
  private partialLine: string[] = [];
  /** The last line ended with CR: an LF that follows belongs to it. */
  private skipNextLF = false;
  private dataLines: string[] = [];

  /** Feeds decoded text; returns the data of every event it completed. Each character is scanned once. */
  push(text: string): string[] {
    if (this.skipNextLF && text.length > 0) {
      if (text.startsWith("\n")) text = text.slice(1);
      this.skipNextLF = false;
    }
    const events: string[] = [];
    let lineStart = 0;
    LINE_END.lastIndex = 0;
    for (let m = LINE_END.exec(text); m !== null; m = LINE_END.exec(text)) {
      let line = text.slice(lineStart, m.index);
      if (this.partialLine.length > 0) {
        this.partialLine.push(line);
        line = this.partialLine.join("");
        this.partialLine = [];
      }
      const event = this.takeLine(line);
      if (event !== null) events.push(event);
      lineStart = m.index + m[0].length;
      // A CR at the very end may be the first half of a CRLF split between chunks.
      if (m[0] === "\r" && lineStart === text.length) this.skipNextLF = true;
    }
    if (lineStart < text.length) this.partialLine.push(text.slice(lineStart));
    return events;
  }

  private takeLine(line: string): string | null {
    if (line === "") {
      if (this.dataLines.length === 0) return null;
      const data = this.dataLines.join("\n");
      this.dataLines = [];
      return data;
    }
    if (line.startsWith(":")) return null;
    const colon = line.indexOf(":");
    const field = colon < 0 ? line : line.slice(0, colon);
    if (field !== "data") return null;
    let value = colon < 0 ? "" : line.slice(colon + 1);
    if (value.startsWith(" ")) value = value.slice(1);
    this.dataLines.push(value);
    return null;
  }
}

/** Yields the data of each complete event; an event left open when the stream ends is discarded. */
export async function* readEventStream(body: ReadableStream<Uint8Array>): AsyncGenerator<string, void, undefined> {
  const reader = body.getReader();
  const decoder = new TextDecoder("utf-8");
  const parser = new EventStreamParser();
  let ended = false;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) {
        ended = true;
        return;
      }
      for (const data of parser.push(decoder.decode(value, { stream: true }))) yield data;
    }
  } catch (err) {
    ended = true;
    throw err;
  } finally {
    // The consumer stopped early: tell the producer no more is wanted.
    if (!ended) await reader.cancel().catch(() => undefined);
    reader.releaseLock();
  }
}

export interface EventStreamOptions {
  /** Aborting cancels the request; the sequence then fails with the abort reason. */
  signal?: AbortSignal;
}

/**
 * Streams an API reply as event data texts. With a body (null included) the request is a POST
 * of its JSON text, without one a GET.
 */
export async function* apiEventStream(
  path: string,
  body?: unknown,
  options: EventStreamOptions = {},
): AsyncGenerator<string, void, undefined> {
  const hasBody = body !== undefined;
  const headers: Record<string, string> = { ...(await apiHeaders()), Accept: "text/event-stream" };
  if (hasBody) headers["Content-Type"] = "application/json";
  const controller = new AbortController();
  const outer = options.signal;
  if (outer?.aborted) controller.abort(outer.reason);
  const forwardAbort = () => controller.abort(outer?.reason);
  outer?.addEventListener("abort", forwardAbort, { once: true });
  let ended = false;
  try {
    const res = await fetch(apiBase + path, {
      method: hasBody ? "POST" : "GET",
      headers,
      body: hasBody ? JSON.stringify(body) : undefined,
      credentials: "include",
      signal: controller.signal,
    });
    if (!res.ok || !res.body) {
      ended = true;
      throw new ApiError(res.status, await res.text());
    }
    yield* readEventStream(res.body);
    ended = true;
  } finally {
    outer?.removeEventListener("abort", forwardAbort);
    if (!ended) controller.abort();
  }
}
