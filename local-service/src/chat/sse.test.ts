import { describe, expect, it } from "vitest";
import { encodeStream } from "./sse";
import { splitBody } from "../control/faults";

/** A reader with the client's rules: LF line ends, events end at a blank line, "data: " lines only. */
function readEvents(pieces: Buffer[]): string[] {
  const decoder = new TextDecoder();
  let buffer = "";
  const out: string[] = [];
  for (const piece of pieces) {
    buffer += decoder.decode(piece, { stream: true });
    for (let end = buffer.indexOf("\n\n"); end >= 0; end = buffer.indexOf("\n\n")) {
      const lines = buffer.slice(0, end).split("\n").filter((l) => l.startsWith("data: ")).map((l) => l.slice(6));
      buffer = buffer.slice(end + 2);
      if (lines.length) out.push(lines.join("\n"));
    }
  }
  return out;
}

const EVENTS = [
  { chat_id: "chat-1" },
  { kind: "tool_call", tool: "search_vault", summary: "Searching your vault for “café”" },
  { delta: "Prix : 12 € — naïve 🙂\n" },
  { citations: [{ path: "notes/Interview notes — Café Lumen.md", char_start: 3, char_end: 9 }] },
  { done: true },
];

describe("event stream framing", () => {
  it("reassembles the same events when split at any byte, even inside a character", () => {
    const bytes = encodeStream(EVENTS);
    const whole = readEvents([bytes]);
    expect(whole.map((t) => JSON.parse(t))).toEqual(EVENTS);
    for (let at = 1; at < bytes.length; at++) {
      expect(readEvents(splitBody(bytes, { splitAt: [at] }))).toEqual(whole);
    }
    expect(readEvents(splitBody(bytes, { chunkSize: 1 }))).toEqual(whole);
  });

  it("frames CRLF streams and unterminated final events as asked", () => {
    const crlf = encodeStream(EVENTS, { crlf: true }).toString("utf8");
    expect(crlf).toContain('data: {"chat_id":"chat-1"}\r\n\r\n');
    expect(readEvents([Buffer.from(crlf)])).toEqual([]);

    const open = encodeStream(EVENTS, { unterminated: true });
    expect(open.toString("utf8").endsWith('data: {"done":true}\n')).toBe(true);
    expect(readEvents([open])).toHaveLength(EVENTS.length - 1);
  });
});
