/**
 * Dates of the Plan, written YYYY-MM-DD. "Today" is the calendar date in UTC (the date the
 * service files today's page under); moving by days and the weekday labels use the local
 * calendar.
 */

const pad = (n: number, width = 2) => String(n).padStart(width, "0");

export function todayDate(now: Date = new Date()): string {
  return now.toISOString().slice(0, 10);
}

/** The date as a local calendar day; a missing or unreadable month or day counts as 1. */
function localDay(date: string): Date {
  const [y, m, d] = date.split("-").map((part) => Number.parseInt(part, 10));
  const valid = (n: number | undefined, fallback: number) => (n === undefined || Number.isNaN(n) ? fallback : n);
  return new Date(valid(y, 1970), valid(m, 1) - 1, valid(d, 1));
}

function formatLocalDay(day: Date): string {
  return `${pad(day.getFullYear(), 4)}-${pad(day.getMonth() + 1)}-${pad(day.getDate())}`;
}

export function addDays(date: string, n: number): string {
  const day = localDay(date);
  day.setDate(day.getDate() + n);
  return formatLocalDay(day);
}

export function dayLabel(date: string, now: Date = new Date()): string {
  const today = todayDate(now);
  if (date === today) return "Today";
  if (date === addDays(today, 1)) return "Tomorrow";
  if (date === addDays(today, -1)) return "Yesterday";
  return localDay(date).toLocaleDateString(undefined, { weekday: "short", month: "short", day: "numeric" });
}
