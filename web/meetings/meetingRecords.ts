/**
 * Records of the Meetings area as the service sends and takes them. `Meeting` (one list
 * entry) is the shared record of core/records.ts. Each `xFromReply` reads any value
 * into its record: a missing or wrongly typed field gets its default.
 */
import { isRecord, listOf, recordsOf, textOf, type ServerRecord } from "../core/fields";

export interface MeetingTemplate {
  id: string;
  label: string;
  hint: string;
}

export const MeetingTemplates: readonly MeetingTemplate[] = [
  { id: "default", label: "General", hint: "A general meeting" },
  { id: "1-1", label: "1-on-1", hint: "Personal updates, blockers, growth" },
  { id: "sales", label: "Sales", hint: "Needs, objections, budget, next steps" },
  { id: "standup", label: "Standup", hint: "Done / next / blockers per person" },
];

export type MeetingSource = "desktop-dual" | "desktop-inperson";

/** Body of the create call; keys whose value is unknown are left out. */
export interface MeetingStart {
  title: string;
  template: string;
  attendees?: string[];
  project_id?: string;
  source?: MeetingSource;
}

const str = (value: unknown): string => (typeof value === "string" ? value : "");
const strings = (value: unknown): string[] => listOf(value).filter((v): v is string => typeof v === "string");

export function meetingStartFromReply(reply: unknown): MeetingStart {
  const r: ServerRecord = isRecord(reply) ? reply : {};
  const start: MeetingStart = { title: str(r.title), template: str(r.template) || "default" };
  if (Array.isArray(r.attendees)) start.attendees = strings(r.attendees);
  if (typeof r.project_id === "string" && r.project_id !== "") start.project_id = r.project_id;
  if (r.source === "desktop-dual" || r.source === "desktop-inperson") start.source = r.source;
  return start;
}

/** The id of the meeting the create call made; empty when the reply has none. */
export function createdMeetingId(reply: unknown): string {
  return isRecord(reply) ? textOf(reply.id) : "";
}

export interface MeetingDetail {
  /** Title of the record's `meeting`; absent when the reply has no meeting or no title. */
  title?: string;
  raw_notes: string;
  note: string;
  note_path: string;
  /** The transcript lines the service holds, in its order; absent when the reply has no list. */
  transcript?: TranscriptSegment[];
}

/** At most this many transcript lines are read from one reply (the service holds no more). */
export const MAX_TRANSCRIPT_LINES = 20_000;

export function meetingDetailFromReply(reply: unknown): MeetingDetail {
  const r: ServerRecord = isRecord(reply) ? reply : {};
  const detail: MeetingDetail = { raw_notes: str(r.raw_notes), note: str(r.note), note_path: str(r.note_path) };
  if (isRecord(r.meeting) && typeof r.meeting.title === "string") detail.title = r.meeting.title;
  if (Array.isArray(r.transcript)) {
    detail.transcript = r.transcript
      .slice(0, MAX_TRANSCRIPT_LINES)
      .map(transcriptSegmentFromReply)
      .filter((segment) => segment.text !== "");
  }
  return detail;
}

export interface TranscriptSegment {
  speaker: string;
  text: string;
  /** Milliseconds from the capture's first start to the end of the utterance. */
  ts: number;
}

export function transcriptSegmentFromReply(reply: unknown): TranscriptSegment {
  const r: ServerRecord = isRecord(reply) ? reply : {};
  const ts = typeof r.ts === "number" && Number.isFinite(r.ts) && r.ts > 0 ? Math.round(r.ts) : 0;
  return { speaker: str(r.speaker) || "Me", text: str(r.text).trim(), ts };
}

export interface PriorMeeting {
  id: string;
  path: string;
  title: string;
  summary: string;
}

export interface MeetingBrief {
  empty: boolean;
  prior_meetings: PriorMeeting[];
  open_next_steps: Array<{ text: string; source: string }>;
  risks: Array<{ title: string; severity: string }>;
}

/** Reads the `brief` object of the brief reply (pass the object itself). */
export function meetingBriefFromReply(brief: unknown): MeetingBrief {
  const r: ServerRecord = isRecord(brief) ? brief : {};
  return {
    empty: r.empty === true,
    prior_meetings: recordsOf(r.prior_meetings).map((m) => ({ id: textOf(m.id), path: str(m.path), title: str(m.title), summary: str(m.summary) })),
    open_next_steps: recordsOf(r.open_next_steps).map((s) => ({ text: textOf(s.text), source: str(s.source) })).filter((s) => s.text !== ""),
    risks: recordsOf(r.risks).map((k) => ({ title: textOf(k.title), severity: str(k.severity) })).filter((k) => k.title !== ""),
  };
}

export interface EnhanceResult {
  markdown: string;
  /** Vault path of the saved note as the service gave it (`path`, else `note_path`). */
  path: string;
  /** The action items found; absent when the reply has none. */
  next_steps?: string[];
}

export function enhanceResultFromReply(reply: unknown): EnhanceResult {
  const r: ServerRecord = isRecord(reply) ? reply : {};
  const result: EnhanceResult = { markdown: str(r.markdown), path: typeof r.path === "string" ? r.path : str(r.note_path) };
  if (Array.isArray(r.next_steps)) result.next_steps = strings(r.next_steps);
  return result;
}

/** The commit reply's `committed`; absent when the reply has no count. */
export function committedFromReply(reply: unknown): number | undefined {
  if (!isRecord(reply)) return undefined;
  const n = reply.committed;
  return typeof n === "number" && Number.isFinite(n) && n >= 0 ? Math.floor(n) : undefined;
}

/** A vault path as the service writes it, usable for opening: without "vault://" and leading slashes. */
export function normalizeNotePath(path: string | undefined | null): string {
  if (typeof path !== "string") return "";
  return path.replace(/^vault:\/\//, "").replace(/^\/+/, "");
}
