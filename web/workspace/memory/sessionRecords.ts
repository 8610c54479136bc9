/** One message of a session's transcript, as the detail reply sends it. */
import { isRecord, textOf, type ServerRecord } from "../../core/fields";
import { listFromReply } from "../../core/records";

export interface SessionMessage {
  role: string;
  text: string;
  ts: string;
}

/** The text comes as `text` or `content`, the time as `ts` or `timestamp`. */
export function sessionMessageFromReply(entry: ServerRecord): SessionMessage {
  const pick = (a: unknown, b: unknown) => (textOf(a) !== "" ? textOf(a) : textOf(b));
  return { role: textOf(entry.role), text: pick(entry.text, entry.content), ts: pick(entry.ts, entry.timestamp) };
}

export function sessionMessagesFromReply(reply: unknown): SessionMessage[] {
  return isRecord(reply) ? listFromReply(reply, "messages", sessionMessageFromReply) : [];
}
