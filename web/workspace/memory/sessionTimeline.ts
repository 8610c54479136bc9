/**
 * The Memory view's pure parts: session times, day headings by local midnight, the
 * filtered and sorted list grouped by start day, the jump to a date, and the files and
 * tasks a transcript mentions.
 */
import type { WorkSession } from "../../core/records";

const DAY_MS = 86_400_000;

function timeOf(text: string | undefined): number | undefined {
  if (!text) return undefined;
  const ms = Date.parse(text);
  return Number.isFinite(ms) ? ms : undefined;
}

/** Milliseconds of the last activity, else of the start; 0 when neither reads. */
export function sessionActivityTime(session: WorkSession): number {
  return timeOf(session.last_activity_at) ?? timeOf(session.started_at) ?? 0;
}

export function sessionStart(session: WorkSession): Date | undefined {
  const ms = timeOf(session.started_at) ?? timeOf(session.last_activity_at);
  return ms === undefined ? undefined : new Date(ms);
}

export function sessionClock(session: WorkSession): string {
  const start = sessionStart(session);
  return start ? start.toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit" }) : "—";
}

function localMidnight(date: Date): number {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate()).getTime();
}

export function dayHeading(date: Date, now: Date = new Date()): string {
  const days = Math.round((localMidnight(now) - localMidnight(date)) / DAY_MS);
  if (days === 0) return "Today";
  if (days === 1) return "Yesterday";
  return date.toLocaleDateString(undefined, {
    month: "long",
    day: "numeric",
    ...(date.getFullYear() !== now.getFullYear() ? { year: "numeric" as const } : {}),
  });
}

export function relativeAge(time: string | undefined, now: number = Date.now()): string {
  const ms = timeOf(time);
  if (ms === undefined) return "—";
  const age = now - ms;
  if (age < 60_000) return "just now";
  if (age < 3_600_000) return `${Math.floor(age / 60_000)}m ago`;
  if (age < DAY_MS) return `${Math.floor(age / 3_600_000)}h ago`;
  return `${Math.floor(age / DAY_MS)}d ago`;
}

export interface SessionFilter {
  project: string;
  search: string;
}

/** Matching sessions, newest activity first. */
export function visibleSessions(sessions: readonly WorkSession[], filter: SessionFilter): WorkSession[] {
  const search = filter.search.trim().toLowerCase();
  return sessions
    .filter((s) => filter.project === "" || s.project === filter.project)
    .filter((s) => search === "" || [s.summary, s.project, s.agent_id].some((field) => (field ?? "").toLowerCase().includes(search)))
    .map((session) => ({ session, at: sessionActivityTime(session) }))
    .sort((a, b) => b.at - a.at)
    .map((entry) => entry.session);
}

export interface SessionDay {
  /** The local day of the start, as `Date.toDateString` writes it, or "unknown". */
  key: string;
  label: string;
  /** The start of the first session of the day, in list order. */
  date?: Date;
  items: WorkSession[];
}

/** Groups by start day; days come in the order of their first session in the list. */
export function groupByDay(sorted: readonly WorkSession[], now: Date = new Date()): SessionDay[] {
  const days = new Map<string, SessionDay>();
  for (const session of sorted) {
    const start = sessionStart(session);
    const key = start ? start.toDateString() : "unknown";
    let day = days.get(key);
    if (!day) {
      day = start ? { key, label: dayHeading(start, now), date: start, items: [] } : { key, label: "Undated", items: [] };
      days.set(key, day);
    }
    day.items.push(session);
  }
  return [...days.values()];
}

/** Local midnight of a "YYYY-MM-DD" field value; undefined for anything else. */
export function jumpTarget(value: string): Date | undefined {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(value);
  if (!match) return undefined;
  return new Date(Number(match[1]), Number(match[2]) - 1, Number(match[3]));
}

/** The dated day nearest to the target; on equal distance the earlier one in the list. */
export function nearestDay(days: readonly SessionDay[], target: Date): SessionDay | undefined {
  let best: SessionDay | undefined;
  let bestDistance = Infinity;
  for (const day of days) {
    if (!day.date) continue;
    const distance = Math.abs(day.date.getTime() - target.getTime());
    if (distance < bestDistance) {
      best = day;
      bestDistance = distance;
    }
  }
  return best;
}

/** The selection stays while its session is listed; otherwise the first session, or none. */
export function keptSelection(sorted: readonly WorkSession[], selected: string | null): string | null {
  if (selected !== null && sorted.some((s) => s.id === selected)) return selected;
  return sorted[0]?.id ?? null;
}

/** The vault path of a mentioned file: white space and slashes at either end removed. */
export function referencePath(mention: string): string {
  return mention.trim().replace(/^\/+|\/+$/g, "");
}

export interface SessionReferences {
  files: string[];
  tasks: number;
}

const FILE_REFERENCE = /\b([\w./-]+\.(?:md|pdf|docx?|txt|csv|xlsx?|png|jpe?g))\b/gi;
const TASK_REFERENCE = /\b(planner\/[\w-]+\.md|nextsteps?)\b/gi;
const MAX_FILES = 12;

export function extractReferences(texts: readonly string[]): SessionReferences {
  const files = new Set<string>();
  const tasks = new Set<string>();
  for (const text of texts) {
    for (const match of text.matchAll(FILE_REFERENCE)) files.add(match[1]!);
    for (const match of text.matchAll(TASK_REFERENCE)) tasks.add(match[1]!);
  }
  return { files: [...files].slice(0, MAX_FILES), tasks: tasks.size };
}
