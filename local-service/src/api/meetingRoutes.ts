// The Meetings endpoints: the list, starting a capture, its transcript and typed notes,
// the stop, the scripted enhancement into a vault note, committing action items to
// next steps, and the brief drawn from earlier meetings. Every write answers with JSON.
import { errorReply, jsonReply, type Reply } from "../http";
import { slugify } from "../vault/vaultStore";
import { MAX_SEGMENTS, type MeetingRecord } from "./meetingStore";
import { summariseMeeting, type SummarySegment } from "./meetingSummary";
import { collectNextSteps, extractChecklist } from "./nextSteps";
import type { ApiContext } from "./routes";
import { isPodOrg, parseJsonBody, type ApiRoute } from "./routeTable";

const MAX_TEXT = 10_000;
const MAX_TITLE = 500;
const MAX_LIST = 200;
const SOURCES = new Set(["desktop-dual", "desktop-inperson"]);

type Checked<T> = { ok: true; value: T } | { ok: false; reply: Reply };

const bad = (reason: string): { ok: false; reply: Reply } => ({ ok: false, reply: errorReply(400, "invalid_request", reason) });

function optionalText(value: unknown, name: string, max = MAX_TITLE): Checked<string> {
  if (value === undefined) return { ok: true, value: "" };
  if (typeof value !== "string" || value.length > max) return bad(`${name} must be a text of at most ${max} characters`);
  return { ok: true, value };
}

function textList(value: unknown, name: string): Checked<string[]> {
  if (value === undefined) return { ok: true, value: [] };
  if (!Array.isArray(value) || value.length > MAX_LIST || !value.every((v) => typeof v === "string" && v.length <= MAX_TEXT)) {
    return bad(`${name} must be a list of at most ${MAX_LIST} texts`);
  }
  return { ok: true, value: value as string[] };
}

function findMeeting(ctx: ApiContext, id: string): Checked<MeetingRecord> {
  const record = ctx.meetings.get(id);
  return record ? { ok: true, value: record } : { ok: false, reply: errorReply(404, "not_found", "no such meeting") };
}

/** A write to one meeting with a JSON body: 404 for an unknown meeting, 400 for a body that is not a JSON object. */
function meetingJsonWrite(run: (ctx: ApiContext, record: MeetingRecord, body: Record<string, unknown>) => Reply) {
  return (ctx: ApiContext, id: string): Reply => {
    const found = findMeeting(ctx, id);
    if (!found.ok) return found.reply;
    const parsed = parseJsonBody(ctx.body);
    if (!parsed.ok) return errorReply(400, "invalid_json");
    return run(ctx, found.value, parsed.value);
  };
}

function createMeeting(ctx: ApiContext): Reply {
  const parsed = parseJsonBody(ctx.body);
  if (!parsed.ok) return errorReply(400, "invalid_json");
  const { title, template, attendees, project_id, source } = parsed.value;
  if (typeof title !== "string" || title.trim() === "" || title.length > MAX_TITLE) return errorReply(400, "invalid_request", "title is required");
  const fields = [optionalText(template, "template"), optionalText(project_id, "project_id"), optionalText(source, "source")];
  const people = textList(attendees, "attendees");
  for (const field of [...fields, people]) if (!field.ok) return field.reply;
  const [tpl, project, src] = fields.map((f) => (f.ok ? f.value : ""));
  if (src !== "" && !SOURCES.has(src!)) return errorReply(400, "invalid_request", `unknown source "${src}"`);
  const record = ctx.meetings.create({ title: title.trim(), template: tpl || "default", attendees: people.ok ? people.value : [], project_id: project!, source: src! }, ctx.now);
  return jsonReply(201, { id: record.meeting.id, meeting: record.meeting });
}

function meetingDetail(ctx: ApiContext, id: string): Reply {
  const found = findMeeting(ctx, id);
  if (!found.ok) return found.reply;
  const r = found.value;
  return jsonReply(200, { meeting: r.meeting, raw_notes: r.raw_notes, note: r.note, note_path: r.note_path, transcript: r.transcript });
}

function segmentOf(value: unknown): SummarySegment | null {
  if (typeof value !== "object" || value === null) return null;
  const { speaker, text, ts } = value as Record<string, unknown>;
  if (typeof speaker !== "string" || speaker.length > 100 || typeof text !== "string" || text.trim() === "" || text.length > MAX_TEXT) return null;
  if (typeof ts !== "number" || !Number.isInteger(ts) || ts < 0) return null;
  return { speaker, text: text.trim(), ts };
}

const postTranscript = meetingJsonWrite((_ctx, record, body) => {
  const list = body.segments;
  if (!Array.isArray(list) || list.length === 0 || list.length > MAX_LIST) return errorReply(400, "invalid_request", `segments must be a list of 1 to ${MAX_LIST} segments`);
  const segments = list.map(segmentOf);
  if (segments.some((s) => s === null)) return errorReply(400, "invalid_request", "each segment needs a speaker, a non-empty text and a whole ts");
  const transcript = record.transcript;
  if (transcript.length + segments.length > MAX_SEGMENTS) return errorReply(413, "transcript_full", "this meeting's transcript is full");
  transcript.push(...(segments as SummarySegment[]));
  return jsonReply(200, { ok: true, received: segments.length, count: transcript.length });
});

function saveNotes(ctx: ApiContext, id: string): Reply {
  const found = findMeeting(ctx, id);
  if (!found.ok) return found.reply;
  found.value.raw_notes = ctx.body.toString("utf8");
  return jsonReply(200, { ok: true, size: ctx.body.length });
}

const stopMeeting = meetingJsonWrite((_ctx, record, body) => {
  const minutes = body.duration_min;
  if (typeof minutes !== "number" || !Number.isInteger(minutes) || minutes < 0) return errorReply(400, "invalid_request", "duration_min must be whole minutes");
  const meeting = record.meeting;
  if (meeting.status === "live") meeting.status = "done";
  meeting.duration_min = minutes;
  return jsonReply(200, { ok: true, meeting });
});

/** Name of a meeting's files: its day and its title. */
function meetingSlug(meeting: MeetingRecord["meeting"]): string {
  return `${meeting.date.slice(0, 10)}-${slugify(meeting.title) || slugify(meeting.id)}`;
}

const enhanceMeeting = meetingJsonWrite((ctx, record, body) => {
  const template = optionalText(body.template, "template");
  if (!template.ok) return template.reply;
  const summary = summariseMeeting({
    title: record.meeting.title,
    date: record.meeting.date,
    template: template.value || record.meeting.template,
    attendees: record.meeting.attendees,
    transcript: record.transcript,
    notes: record.raw_notes,
  });
  // AI-drafted notes live in their own folder: their check boxes are proposals until committed.
  const path = record.note_path || ctx.vault.freshPath("meetings", meetingSlug(record.meeting), "md");
  const written = ctx.vault.write(path, Buffer.from(summary.markdown, "utf8"));
  if (!written.ok) return errorReply(written.status, "write_failed", written.reason);
  record.note = summary.markdown;
  record.note_path = path;
  record.meeting.enhanced = true;
  if (template.value !== "") record.meeting.template = template.value;
  return jsonReply(200, { markdown: summary.markdown, path, next_steps: summary.next_steps });
});

/** Committed items go to the meeting's next-steps file as open check boxes; items already there are not added twice. */
const commitActions = meetingJsonWrite((ctx, record, body) => {
  const items = textList(body.items, "items");
  if (!items.ok) return items.reply;
  const texts = items.value.map((t) => t.replace(/\s+/g, " ").trim()).filter((t) => t !== "");
  if (texts.length === 0) return errorReply(400, "invalid_request", "items must hold at least one text");
  const meeting = record.meeting;
  const path = `notes/meetings/${meetingSlug(meeting)}-next-steps.md`;
  const read = ctx.vault.read(path);
  const oneLine = (text: string) => text.replace(/\s+/g, " ").trim();
  const before = read.ok
    ? read.value.toString("utf8")
    : `${oneLine(meeting.project_id) ? `---\nproject: ${oneLine(meeting.project_id)}\n---\n` : ""}# Next steps from ${oneLine(meeting.title) || "a meeting"}\n\n`;
  const present = new Set(extractChecklist(path, before).map((i) => i.text.toLowerCase()));
  const added: string[] = [];
  for (const text of texts) {
    if (present.has(text.toLowerCase())) continue;
    present.add(text.toLowerCase());
    added.push(text);
  }
  if (added.length > 0) {
    const text = `${before}${before.endsWith("\n") ? "" : "\n"}${added.map((t) => `- [ ] ${t}`).join("\n")}\n`;
    const written = ctx.vault.write(path, Buffer.from(text, "utf8"));
    if (!written.ok) return errorReply(written.status, "write_failed", written.reason);
  }
  return jsonReply(200, { ok: true, committed: added.length, path });
});

const wordsOf = (text: string): Set<string> => new Set((text.toLowerCase().match(/[\p{L}\p{N}]{3,}/gu) ?? []).filter((w) => w !== "meeting"));

function firstSummaryLine(note: string): string {
  const line = note.split("\n").find((l) => /^- /.test(l) && !/^- \[/.test(l));
  return line ? line.slice(2).trim() : "";
}

/** What earlier meetings say about one to come: those sharing a title word, an attendee or the project. */
function meetingBrief(ctx: ApiContext): Reply {
  const title = (ctx.query.get("title") ?? "").slice(0, MAX_TITLE);
  const attendees = (ctx.query.get("attendees") ?? "").split(",").map((a) => a.trim().toLowerCase()).filter((a) => a !== "");
  const project = (ctx.query.get("project_id") ?? "").trim();
  const titleWords = wordsOf(title);
  const related = ctx.meetings.list().filter((m) => {
    if (m.status === "live" || m.status === "scheduled") return false;
    if (project !== "" && m.project_id === project) return true;
    if (m.attendees.some((a) => attendees.includes(a.toLowerCase()))) return true;
    return [...wordsOf(m.title)].some((w) => titleWords.has(w));
  });
  const prior_meetings = related.slice(0, 5).map((m) => {
    const record = ctx.meetings.get(m.id)!;
    return { id: m.id, path: record.note_path, title: m.title, summary: firstSummaryLine(record.note) };
  });
  const projects = new Set([project, ...related.map((m) => m.project_id)].filter((p) => p !== ""));
  const open_next_steps = isPodOrg(ctx) && projects.size > 0
    ? collectNextSteps(ctx.vault).groups.flatMap((g) => g.items)
      .filter((i) => !i.checked && projects.has(i.project))
      .slice(0, 8)
      .map((i) => ({ text: i.text, source: i.source }))
    : [];
  const risks = ctx.risks.filter((r) => projects.has(r.project) && r.status !== "closed").slice(0, 5).map((r) => ({ title: r.title, severity: r.severity }));
  const empty = prior_meetings.length === 0 && open_next_steps.length === 0 && risks.length === 0;
  return jsonReply(200, { brief: { empty, prior_meetings, open_next_steps, risks } });
}

export const MeetingRoutes: readonly ApiRoute[] = [
  { method: "GET", path: "/api/mobile/meetings", run: (ctx) => jsonReply(200, { meetings: ctx.meetings.list() }) },
  { method: "POST", path: "/api/mobile/meetings", run: createMeeting },
  // Before the id route, so "brief" is never taken for a meeting id.
  { method: "GET", path: "/api/mobile/meetings/brief", run: meetingBrief },
  { method: "GET", path: "/api/mobile/meetings/:param", run: meetingDetail },
  { method: "POST", path: "/api/mobile/meetings/:param/transcript", run: postTranscript },
  { method: "PUT", path: "/api/mobile/meetings/:param/notes", run: saveNotes },
  { method: "POST", path: "/api/mobile/meetings/:param/stop", run: stopMeeting },
  { method: "POST", path: "/api/mobile/meetings/:param/enhance", run: enhanceMeeting },
  { method: "POST", path: "/api/mobile/meetings/:param/commit-actions", run: commitActions },
];
