/**
 * The figures of the Reports page: sessions counted into buckets that end at the start of
 * tomorrow (local time), the counts read from the service's replies, and the geometry of
 * the bar chart and the trend line.
 */
import { isRecord, recordsOf } from "../../core/fields";
import type { NextStepsReply, Risk, WorkSession } from "../../core/records";

export type ReportWindow = "week" | "month" | "year";

export const ReportWindows: Record<ReportWindow, { buckets: number; spanDays: number; label: string; phrase: string }> = {
  week: { buckets: 7, spanDays: 1, label: "Week", phrase: "this week" },
  month: { buckets: 4, spanDays: 7, label: "Month", phrase: "this month" },
  year: { buckets: 12, spanDays: 30, label: "Year", phrase: "this year" },
};

export const DAY_MS = 86_400_000;

export interface ReportBucket {
  label: string;
  value: number;
}

const WEEKDAYS = ["Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"];
const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

function bucketLabel(window: ReportWindow, start: Date): string {
  if (window === "week") return WEEKDAYS[start.getDay()]!;
  if (window === "month") return `${start.getMonth() + 1}/${start.getDate()}`;
  return MONTHS[start.getMonth()]!;
}

/** When a session happened: its start, else its last activity; NaN when neither reads. */
export function sessionTime(session: WorkSession): number {
  return Date.parse(session.started_at ?? session.last_activity_at ?? "");
}

export function bucketSessions(sessions: readonly WorkSession[], window: ReportWindow, now: Date = new Date()): ReportBucket[] {
  const { buckets: n, spanDays } = ReportWindows[window];
  const end = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1).getTime();
  const span = spanDays * DAY_MS;
  const times = sessions.map(sessionTime).filter((t) => !Number.isNaN(t));
  return Array.from({ length: n }, (_, i) => {
    const start = end - (n - i) * span;
    const stop = end - (n - 1 - i) * span;
    return { label: bucketLabel(window, new Date(start)), value: times.filter((t) => t >= start && t < stop).length };
  });
}

/** Files directly in the notes folder, or, when it holds none, everything listed there. */
export function notesCountFromReply(reply: unknown): number {
  const nodes = isRecord(reply) ? recordsOf(reply.nodes) : [];
  const files = nodes.filter((node) => node.is_dir !== true).length;
  return files > 0 ? files : nodes.length;
}

export function taskCounts(steps: NextStepsReply): { done: number; open: number } {
  let done = 0;
  let open = 0;
  for (const group of steps.groups) for (const item of group.items) item.checked ? done++ : open++;
  return { done, open };
}

export const RiskLevels = ["critical", "high", "medium", "low"] as const;
export type RiskCounts = Record<(typeof RiskLevels)[number], number>;

export function riskCounts(risks: readonly Risk[]): RiskCounts {
  const counts: RiskCounts = { critical: 0, high: 0, medium: 0, low: 0 };
  for (const risk of risks) {
    const level = String(risk.severity ?? "").toLowerCase();
    if (level in counts) counts[level as keyof RiskCounts]++;
  }
  return counts;
}

export interface Bar {
  x: number;
  y: number;
  width: number;
  height: number;
  value: number;
  label: string;
  peak: boolean;
}

export const BAR_CHART = { width: 480, height: 150, pad: 22 };
export const TREND_CHART = { width: 480, height: 140, pad: 22 };

const largest = (buckets: readonly ReportBucket[]) => Math.max(1, ...buckets.map((b) => b.value));

export function barGeometry(buckets: readonly ReportBucket[]): Bar[] {
  const { width, height, pad } = BAR_CHART;
  const m = largest(buckets);
  const slot = (width - 2 * pad) / Math.max(1, buckets.length);
  return buckets.map((bucket, i) => {
    const h = Math.max(2, (bucket.value / m) * (height - 2 * pad));
    return {
      x: pad + i * slot + 0.18 * slot,
      y: height - pad - h,
      width: 0.64 * slot,
      height: h,
      value: bucket.value,
      label: bucket.label,
      peak: bucket.value === m && bucket.value > 0,
    };
  });
}

export interface Trend {
  points: Array<{ x: number; y: number; label: string }>;
  line: string;
  area: string;
}

export function trendGeometry(buckets: readonly ReportBucket[]): Trend {
  const { width, height, pad } = TREND_CHART;
  const m = largest(buckets);
  const n = buckets.length;
  const step = n > 1 ? (width - 2 * pad) / (n - 1) : 0;
  const points = buckets.map((bucket, i) => ({ x: pad + i * step, y: height - pad - (bucket.value / m) * (height - 2 * pad), label: bucket.label }));
  const line = points.map((p, i) => `${i === 0 ? "M" : "L"}${p.x.toFixed(1)} ${p.y.toFixed(1)}`).join(" ");
  const base = height - pad;
  const area = n === 0 ? "" : `${line} L${(pad + (n - 1) * step).toFixed(1)} ${base.toFixed(1)} L${pad.toFixed(1)} ${base.toFixed(1)} Z`;
  return { points, line, area };
}

export function completionPercent(done: number, open: number): number {
  const total = done + open;
  return total > 0 ? Math.round((done / total) * 100) : 0;
}
