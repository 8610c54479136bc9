import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { addDays, dayLabel, todayDate } from "./planDates";

// Each block runs in its own zone: UTC, and two zones east of UTC where the local date runs
// ahead of the UTC date in the early morning.
const zones = ["UTC", "Asia/Kolkata", "Pacific/Kiritimati"];

describe.each(zones)("plan dates in %s", (zone) => {
  const saved = process.env.TZ;
  beforeAll(() => {
    process.env.TZ = zone;
  });
  afterAll(() => {
    process.env.TZ = saved;
  });

  it.each([
    ["2026-12-14", 1, "2026-12-15"],
    ["2026-12-31", 1, "2027-01-01"],
    ["2026-03-01", -1, "2026-02-28"],
    ["2024-03-01", -1, "2024-02-29"],
    ["2026-03-29", 1, "2026-03-30"],
    ["2026-10-25", 7, "2026-11-01"],
    ["2026-12", 0, "2026-12-01"],
    ["2026", 2, "2026-01-03"],
  ])("%s moved by %i days is %s", (date, n, expected) => {
    expect(addDays(date, n)).toBe(expected);
  });

  it("today is the UTC date, so the previous local day can still be today just after local midnight", () => {
    // 2026-12-15 00:30 in Kolkata is 2026-12-14 19:00 UTC.
    const now = new Date("2026-12-14T19:00:00Z");
    expect(todayDate(now)).toBe("2026-12-14");
    expect(dayLabel("2026-12-14", now)).toBe("Today");
    expect(dayLabel("2026-12-15", now)).toBe("Tomorrow");
    expect(dayLabel("2026-12-13", now)).toBe("Yesterday");
    expect(dayLabel("2026-12-17", now)).toBe(new Date(2026, 11, 17).toLocaleDateString(undefined, { weekday: "short", month: "short", day: "numeric" }));
  });
});
