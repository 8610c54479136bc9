// Server-sent event framing, with the unusual framings tests ask for.

export interface SseFraming {
  /** End lines with CR LF instead of LF. */
  crlf?: boolean;
  /** Leave the final event without its closing blank line. */
  unterminated?: boolean;
}

/** One event: a "data: " line per line of the JSON text, then a blank line. */
export function frameEvent(data: unknown, framing: SseFraming = {}): string {
  const eol = framing.crlf ? "\r\n" : "\n";
  const text = typeof data === "string" ? data : JSON.stringify(data);
  return text.split("\n").map((line) => `data: ${line}${eol}`).join("") + eol;
}

/** The whole stream as bytes. */
export function encodeStream(events: unknown[], framing: SseFraming = {}): Buffer {
  const eol = framing.crlf ? "\r\n" : "\n";
  let text = events.map((e) => frameEvent(e, framing)).join("");
  if (framing.unterminated && text.endsWith(eol + eol)) text = text.slice(0, -eol.length);
  return Buffer.from(text, "utf8");
}

/** Byte offsets at which each event of an encoded stream ends. */
export function eventBoundaries(events: unknown[], framing: SseFraming = {}): number[] {
  const out: number[] = [];
  let at = 0;
  for (const e of events) {
    at += Buffer.byteLength(frameEvent(e, framing), "utf8");
    out.push(at);
  }
  return out;
}
