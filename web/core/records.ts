/**
 * Server records read by several views. Keys are the server's snake_case keys, as sent.
 * Each record has an `xFromReply(unknown)` beside it that reads any reply into the
 * record: a missing or wrongly typed field gets its stated default, so what is
 * stored is always the record's shape.
 */
import { countOf, firstField, isRecord, recordsOf, textOf, type ServerRecord } from "./fields";

/** The records under `key` of a reply; a reply that is not an object, or entries that are not, give nothing. */
export function listFromReply<T>(reply: unknown, key: string, read: (entry: ServerRecord) => T): T[] {
  return isRecord(reply) ? recordsOf(reply[key]).map(read) : [];
}

/** Copies the listed keys whose values are strings. */
function strings<K extends string>(from: ServerRecord, keys: readonly K[]): Partial<Record<K, string>> {
  const out: Partial<Record<K, string>> = {};
  for (const key of keys) if (typeof from[key] === "string") out[key] = from[key] as string;
  return out;
}

export interface Organization {
  id: string;
  name: string;
  has_pod: boolean;
}

/** Reply of "/api/mobile/me"; other keys of the reply are not used. */
export interface MeReply {
  orgs?: Organization[];
  active_org?: string;
}

export function organizationFromReply(entry: ServerRecord): Organization {
  return { id: textOf(entry.id), name: textOf(entry.name), has_pod: entry.has_pod === true };
}

/** `orgs` is always a list (empty when the reply has none); `active_org` only when it is text. */
export function meFromReply(reply: unknown): MeReply {
  const me: MeReply = { orgs: listFromReply(reply, "orgs", organizationFromReply) };
  if (isRecord(reply) && typeof reply.active_org === "string") me.active_org = reply.active_org;
  return me;
}

/** A project as the server sends it; `id`, `name` and `count` are filled by the client where the server left them out. */
export interface Project {
  id: string;
  name: string;
  title?: string;
  slug?: string;
  count?: number;
  next_steps?: number;
  files?: number;
  [key: string]: unknown;
}

function firstPresentCount(record: ServerRecord, keys: readonly string[]): number | undefined {
  for (const key of keys) {
    if (record[key] !== undefined && record[key] !== null) return countOf(record[key]);
  }
  return undefined;
}

/**
 * Fills `id`, `name` and `count` only where the server left the key out; a key
 * the server sent, even empty, stays as sent.
 */
export function projectFromReply(record: ServerRecord): Project {
  const project: ServerRecord = { ...record };
  if (!("id" in record)) project.id = firstField(record, ["name", "slug"]);
  if (!("name" in record)) project.name = firstField(record, ["title", "id", "slug"]);
  if (!("count" in record)) {
    const count = firstPresentCount(record, ["next_steps", "files"]);
    if (count !== undefined) project.count = count;
  }
  return project as Project;
}

export interface WorkSession {
  id: string;
  summary?: string;
  project?: string;
  agent_id?: string;
  user?: string;
  rollup?: unknown;
  started_at?: string;
  last_activity_at?: string;
  message_count?: number;
}

export function workSessionFromReply(entry: ServerRecord): WorkSession {
  const session: WorkSession = {
    id: textOf(entry.id),
    ...strings(entry, ["summary", "project", "agent_id", "user", "started_at", "last_activity_at"] as const),
  };
  if (entry.rollup !== undefined) session.rollup = entry.rollup;
  const count = countOf(entry.message_count);
  if (count !== undefined) session.message_count = count;
  return session;
}

export interface Meeting {
  id: string;
  title?: string;
  /** "live" while a capture is open on the service; anything else is a finished meeting. */
  status?: string;
  date?: string;
  duration_min?: number;
  enhanced?: boolean;
  template?: string;
  attendees?: string[];
  project_id?: string;
  /** Start time as the service wrote it, for lists of the day. */
  time?: string;
}

/** The people of a meeting as texts: a list, one name, or a person record. */
function peopleOf(value: unknown): string[] {
  return (Array.isArray(value) ? value : [value]).map(textOf).filter((name) => name !== "");
}

/**
 * The dashboard's services name some fields differently: the title may come as
 * `name` or `label`, the time as `when` or `start`, the people as `who` or `with`.
 */
export function meetingFromReply(entry: ServerRecord): Meeting {
  const meeting: Meeting = {
    id: textOf(entry.id),
    ...strings(entry, ["status", "date", "template", "project_id"] as const),
  };
  const title = firstField(entry, ["title", "name", "label"]);
  if (title !== "") meeting.title = title;
  const time = firstField(entry, ["time", "when", "start"]);
  if (time !== "") meeting.time = time;
  const people = ["who", "attendees", "with"].map((key) => peopleOf(entry[key])).find((list) => list.length > 0);
  if (people) meeting.attendees = people;
  const duration = countOf(entry.duration_min);
  if (duration !== undefined) meeting.duration_min = duration;
  if (typeof entry.enhanced === "boolean") meeting.enhanced = entry.enhanced;
  return meeting;
}

export interface NextStepItem {
  /** Vault path of the file that holds the item. */
  source: string;
  line?: number;
  text: string;
  checked: boolean;
  project?: string;
  scope?: string;
}

export interface NextStepGroup {
  label: string;
  items: NextStepItem[];
}

export interface NextStepsReply {
  groups: NextStepGroup[];
  truncated?: boolean;
  count?: number;
}

/** `line` only when it is a whole number of at least 1; `checked` only for `true`. */
export function nextStepItemFromReply(entry: ServerRecord): NextStepItem {
  const item: NextStepItem = {
    source: textOf(entry.source),
    text: textOf(entry.text),
    checked: entry.checked === true,
    ...strings(entry, ["project", "scope"] as const),
  };
  const line = countOf(entry.line);
  if (line !== undefined && Number.isInteger(line) && line >= 1) item.line = line;
  return item;
}

export function nextStepGroupFromReply(entry: ServerRecord): NextStepGroup {
  return { label: textOf(entry.label), items: listFromReply(entry, "items", nextStepItemFromReply) };
}

export function nextStepsFromReply(reply: unknown): NextStepsReply {
  const steps: NextStepsReply = { groups: listFromReply(reply, "groups", nextStepGroupFromReply) };
  if (isRecord(reply) && reply.truncated === true) steps.truncated = true;
  const count = isRecord(reply) ? countOf(reply.count) : undefined;
  if (count !== undefined) steps.count = count;
  return steps;
}

export type RiskSeverity = "critical" | "high" | "medium" | "low";

export interface Risk {
  id: string;
  title: string;
  severity: RiskSeverity | string;
  status?: string;
  project?: string;
  owner?: string;
  description?: string;
  mitigation?: string;
  contingency?: string;
  trigger?: string;
  source?: string;
  acked?: boolean;
}

/** The title may come as `text`, `name` or `label`, the severity as `sev` or `level`; both default to "". */
export function riskFromReply(entry: ServerRecord): Risk {
  const risk: Risk = {
    ...strings(entry, ["status", "project", "owner", "description", "mitigation", "contingency", "trigger", "source"] as const),
    id: textOf(entry.id),
    title: firstField(entry, ["title", "text", "name", "label"]),
    severity: firstField(entry, ["severity", "sev", "level"]),
  };
  if (typeof entry.acked === "boolean") risk.acked = entry.acked;
  return risk;
}
