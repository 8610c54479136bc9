// Checks for the records read back from the service's data folder: a file that does not hold
// what this service writes is refused, never half taken.
import type { Meeting, Risk } from "../api/sampleData";
import type { MeetingRecord } from "../api/meetingStore";
import type { SummarySegment } from "../api/meetingSummary";
import type { ChatMessage, Conversation } from "../chat/conversations";

export type KeptMeeting = Omit<MeetingRecord, "transcript">;

type Fields = Record<string, unknown>;

const isObject = (value: unknown): value is Fields => typeof value === "object" && value !== null && !Array.isArray(value);
const isText = (value: unknown): value is string => typeof value === "string";
const allText = (fields: Fields, names: string[]) => names.every((n) => isText(fields[n]));
const isTextList = (value: unknown): value is string[] => Array.isArray(value) && value.every(isText);

/** The list under `records` (or the list itself), each entry parsed; null when any entry is not one. */
export function recordsFile<T>(value: unknown, parse: (entry: unknown) => T | null): T[] | null {
  const list = isObject(value) ? value.records : value;
  if (!Array.isArray(list)) return null;
  const out: T[] = [];
  for (const entry of list) {
    const parsed = parse(entry);
    if (parsed === null) return null;
    out.push(parsed);
  }
  return out;
}

function meetingOf(value: unknown): Meeting | null {
  if (!isObject(value)) return null;
  if (!allText(value, ["id", "title", "status", "date", "time", "template", "who", "project_id"])) return null;
  if (typeof value.duration_min !== "number" || typeof value.enhanced !== "boolean" || !isTextList(value.attendees)) return null;
  return value as unknown as Meeting;
}

export function meetingFromJson(value: unknown): KeptMeeting | null {
  if (!isObject(value) || !allText(value, ["raw_notes", "note", "note_path"])) return null;
  const meeting = meetingOf(value.meeting);
  if (!meeting) return null;
  return { meeting, raw_notes: value.raw_notes as string, note: value.note as string, note_path: value.note_path as string };
}

export function segmentFromJson(value: unknown): SummarySegment | null {
  if (!isObject(value) || !allText(value, ["speaker", "text"]) || typeof value.ts !== "number") return null;
  return { speaker: value.speaker as string, text: value.text as string, ts: value.ts };
}

export function riskFromJson(value: unknown): Risk | null {
  if (!isObject(value)) return null;
  const texts = ["id", "title", "severity", "status", "project", "owner", "description", "mitigation", "contingency", "trigger"];
  if (!allText(value, texts) || typeof value.acked !== "boolean") return null;
  if (value.source !== undefined && !isText(value.source)) return null;
  return value as unknown as Risk;
}

function messageOf(value: unknown): ChatMessage | null {
  if (!isObject(value) || !allText(value, ["content", "llm_label"])) return null;
  if (value.role !== "user" && value.role !== "assistant") return null;
  return { role: value.role, content: value.content as string, llm_label: value.llm_label as string };
}

export function conversationFromJson(value: unknown): Conversation | null {
  if (!isObject(value) || !allText(value, ["chat_id", "org", "title", "llm_id", "llm_label", "updated_at"])) return null;
  const messages = recordsFile(value.messages, messageOf);
  if (!messages) return null;
  const { chat_id, org, title, llm_id, llm_label, updated_at } = value as Record<string, string>;
  return { chat_id: chat_id!, org: org!, title: title!, llm_id: llm_id!, llm_label: llm_label!, updated_at: updated_at!, messages };
}
