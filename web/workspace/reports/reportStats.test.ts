import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { barGeometry, bucketSessions, notesCountFromReply, riskCounts, trendGeometry } from "./reportStats";

/** A local wall-clock time in the zone the block runs in. */
const local = (y: number, m: number, d: number, h = 12, min = 0) => new Date(y, m - 1, d, h, min);
const at = (date: Date) => ({ id: "s", started_at: date.toISOString() });

describe.each(["UTC", "Asia/Tokyo", "Pacific/Kiritimati"])("session buckets in %s", (zone) => {
  const saved = process.env.TZ;
  beforeAll(() => {
    process.env.TZ = zone;
  });
  afterAll(() => {
    process.env.TZ = saved;
  });

  it("a week ends with today, labelled by weekday; 23:59 yesterday counts the day before", () => {
    const wednesday = local(2026, 12, 16, 0, 30);
    const buckets = bucketSessions([at(local(2026, 12, 16, 0, 1)), at(local(2026, 12, 15, 23, 59)), at(local(2026, 12, 9, 23, 59))], "week", wednesday);
    expect(buckets.map((b) => b.label)).toEqual(["Th", "Fr", "Sa", "Su", "Mo", "Tu", "We"]);
    expect(buckets.map((b) => b.value)).toEqual([0, 0, 0, 0, 0, 1, 1]);
  });

  it("a month is four weeks labelled month/day; a year is twelve 30-day buckets starting 359 days before today", () => {
    const now = local(2026, 7, 27, 9);
    expect(bucketSessions([], "month", now).map((b) => b.label)).toEqual(["6/30", "7/7", "7/14", "7/21"]);
    const year = bucketSessions([at(local(2025, 8, 2, 0, 0)), at(local(2025, 8, 1, 23, 59))], "year", now);
    expect(year).toHaveLength(12);
    expect(year[0]).toEqual({ label: "Aug", value: 1 });
    expect(year[11]!.label).toBe("Jun"); // the last 30 days began on June 28
  });
});

describe("report figures", () => {
  it("a session with no readable time is in no bucket; the last activity stands in for a missing start", () => {
    const now = new Date();
    const buckets = bucketSessions([{ id: "a" }, { id: "b", last_activity_at: now.toISOString() }, { id: "c", started_at: "soon" }], "week", now);
    expect(buckets.reduce((sum, b) => sum + b.value, 0)).toBe(1);
  });

  it.each([
    [{ nodes: [{ is_dir: false }, { is_dir: true }, {}] }, 2],
    [{ nodes: [{ is_dir: true }, { is_dir: true }] }, 2],
    [{ nodes: "nope" }, 0],
    [null, 0],
  ])("notes count of %j is %i", (reply, count) => expect(notesCountFromReply(reply)).toBe(count));

  it("counts risks by lower-cased level and ignores other words", () => {
    expect(riskCounts([{ id: "1", title: "", severity: "HIGH" }, { id: "2", title: "", severity: "high" }, { id: "3", title: "", severity: "severe" }])).toEqual({
      critical: 0, high: 2, medium: 0, low: 0,
    });
  });

  it("draws the tallest bar in full height and an empty one 2 units high", () => {
    const bars = barGeometry([{ label: "a", value: 0 }, { label: "b", value: 4 }, { label: "c", value: 4 }, { label: "d", value: 2 }]);
    expect(bars.map((b) => [b.height, b.peak])).toEqual([[2, false], [106, true], [106, true], [53, false]]);
    expect(bars[1]).toMatchObject({ x: 22 + 109 + 0.18 * 109, y: 22, width: 0.64 * 109 });
  });

  it("draws the trend line with one decimal and closes the area on the baseline; one bucket sits at the left", () => {
    expect(trendGeometry([{ label: "a", value: 0 }, { label: "b", value: 3 }]).line).toBe("M22.0 118.0 L458.0 22.0");
    expect(trendGeometry([{ label: "a", value: 0 }, { label: "b", value: 3 }]).area).toBe("M22.0 118.0 L458.0 22.0 L458.0 118.0 L22.0 118.0 Z");
    expect(trendGeometry([{ label: "a", value: 1 }]).line).toBe("M22.0 22.0");
  });
});
