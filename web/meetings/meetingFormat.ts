/** Pure formatting and parsing for the Meetings screens: times, titles, upcoming entries, action items. */
import { isRecord, listOf } from "../core/fields";

/** Rounds to the nearest whole number with halves upward (also for negative values). */
const roundHalfUp = (n: number): number => Math.floor(n + 0.5);

const timeOf = (d: Date): string => d.toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit" });
const monthDayOf = (d: Date): string => d.toLocaleDateString(undefined, { month: "short", day: "numeric" });

function parseDate(text: unknown): Date | null {
  if (typeof text !== "string" || text.trim() === "") return null;
  const d = new Date(text);
  return Number.isNaN(d.getTime()) ? null : d;
}

export function relativeStartLabel(start: string, now: number = Date.now()): string {
  const d = parseDate(start);
  if (!d) return "";
  const m = roundHalfUp((d.getTime() - now) / 60_000);
  if (m <= -1) return `started ${-m} min ago`;
  if (m <= 1) return "now";
  if (m < 60) return `in ${m} min`;
  return `in ${roundHalfUp(m / 60)} hr`;
}

const sameDay = (a: Date, b: Date): boolean =>
  a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();

export function formatMeetingDate(date: string | undefined, now: number = Date.now()): string {
  const d = parseDate(date);
  if (!d) return "";
  const t = timeOf(d);
  if (sameDay(d, new Date(now))) return `Today · ${t}`;
  if (sameDay(d, new Date(now - 86_400_000))) return `Yesterday · ${t}`;
  return `${monthDayOf(d)} · ${t}`;
}

export function defaultMeetingTitle(now: number = Date.now()): string {
  const d = new Date(now);
  return `Meeting · ${monthDayOf(d)} ${timeOf(d)}`;
}

export interface UpcomingMeeting {
  id: string;
  start: string;
  title: string;
  attendees: string[];
  project_id: string;
  /** Attendees counted only when the host gave them as a list. */
  people: number;
}

const text = (value: unknown): string => (typeof value === "string" ? value : "");

/**
 * Upcoming entries offered by the host page: those starting no earlier than 30 minutes ago
 * and within `windowMs`, earliest first. Anything that is not a list reads as none.
 */
export function upcomingMeetings(source: unknown, windowMs = 7_200_000, now: number = Date.now()): UpcomingMeeting[] {
  if (!Array.isArray(source)) return [];
  const kept: Array<{ at: number; entry: UpcomingMeeting }> = [];
  for (const raw of source.slice(0, 500)) {
    if (!isRecord(raw)) continue;
    const at = parseDate(raw.start)?.getTime();
    if (at === undefined || at < now - 1_800_000 || at > now + windowMs) continue;
    const attendees = Array.isArray(raw.attendees) ? listOf(raw.attendees).filter((a): a is string => typeof a === "string") : [];
    kept.push({
      at,
      entry: {
        id: text(raw.id) || `${at}-${kept.length}`,
        start: text(raw.start),
        title: text(raw.title),
        attendees,
        project_id: text(raw.project_id),
        people: Array.isArray(raw.attendees) ? raw.attendees.length : 0,
      },
    });
  }
  return kept.sort((a, b) => a.at - b.at).map((k) => k.entry);
}

/** The host's list, read defensively: a getter that throws gives none. */
export function hostUpcoming(): unknown {
  try {
    return (globalThis as { __quelvoUpcomingMeetings?: unknown }).__quelvoUpcomingMeetings;
  } catch {
    return undefined;
  }
}

const ACTION_ITEM = /^\s*[-*]\s+\[[ xX]?\]\s+(.+?)\s*$/;

/** Check-box lines of a note, open or ticked, as their texts in order. */
export function parseActionItems(markdown: string): string[] {
  const items: string[] = [];
  for (const line of markdown.split("\n")) {
    const m = ACTION_ITEM.exec(line);
    if (m) items.push(m[1]!);
  }
  return items;
}
