import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { WorkSession } from "../../core/records";
import {
  dayHeading, extractReferences, groupByDay, jumpTarget, keptSelection, nearestDay, referencePath, relativeAge, sessionActivityTime, visibleSessions,
} from "./sessionTimeline";

const session = (id: string, started_at?: string, last_activity_at?: string, extra: Partial<WorkSession> = {}): WorkSession => ({
  id, ...(started_at ? { started_at } : {}), ...(last_activity_at ? { last_activity_at } : {}), ...extra,
});

describe.each(["UTC", "Asia/Tokyo"])("the session timeline in %s", (zone) => {
  const saved = process.env.TZ;
  beforeAll(() => {
    process.env.TZ = zone;
  });
  afterAll(() => {
    process.env.TZ = saved;
  });

  // Local 10:00 on 2026-12-17 in the zone under test.
  const now = () => new Date(2026, 11, 17, 10, 0);
  const local = (d: number, h: number) => new Date(2026, 11, d, h, 0).toISOString();

  it("a session started yesterday and active today is listed first, under Yesterday, before Today", () => {
    const sorted = visibleSessions(
      [session("today", local(17, 8), local(17, 8)), session("overnight", local(16, 23), local(17, 9))],
      { project: "", search: "" },
    );
    expect(sorted.map((s) => s.id)).toEqual(["overnight", "today"]);
    expect(groupByDay(sorted, now()).map((d) => [d.label, d.items.map((s) => s.id)])).toEqual([
      ["Yesterday", ["overnight"]],
      ["Today", ["today"]],
    ]);
  });

  it("groups by the local day: just after local midnight is already the next day", () => {
    const days = groupByDay([session("a", local(17, 0)), session("b", local(16, 23))], now());
    expect(days.map((d) => d.label)).toEqual(["Today", "Yesterday"]);
  });

  it("sessions without a readable start go to Undated and sort last", () => {
    const sorted = visibleSessions([session("bad", "not a time"), session("ok", local(15, 9))], { project: "", search: "" });
    expect(sorted.map((s) => s.id)).toEqual(["ok", "bad"]);
    expect(sessionActivityTime(sorted[1]!)).toBe(0);
    const undated = groupByDay(sorted, now()).at(-1)!;
    expect([undated.key, undated.label, undated.date]).toEqual(["unknown", "Undated", undefined]);
  });

  it("day headings: today and yesterday by local midnight, other days by name, the year only when it differs", () => {
    expect(dayHeading(new Date(2026, 11, 17, 23, 59), now())).toBe("Today");
    expect(dayHeading(new Date(2026, 11, 16, 0, 1), now())).toBe("Yesterday");
    expect(dayHeading(new Date(2026, 11, 3), now())).toBe(new Date(2026, 11, 3).toLocaleDateString(undefined, { month: "long", day: "numeric" }));
    expect(dayHeading(new Date(2027, 0, 2), now())).toBe(new Date(2027, 0, 2).toLocaleDateString(undefined, { month: "long", day: "numeric", year: "numeric" }));
  });

  it("jumps to the nearest dated day; on equal distance the one higher in the list", () => {
    const days = groupByDay(
      [session("a", local(18, 0)), session("u"), session("b", local(16, 0)), session("c", local(10, 0))].filter((s) => s.id !== "u"),
      now(),
    );
    expect(nearestDay(days, jumpTarget("2026-12-17")!)?.items[0]!.id).toBe("a");
    expect(nearestDay(days, jumpTarget("2026-12-01")!)?.items[0]!.id).toBe("c");
    expect(jumpTarget("")).toBeUndefined();
  });
});

describe("session lists and references", () => {
  it.each([
    ["", "—"],
    ["garbage", "—"],
    ["2026-12-17T10:00:30Z", "just now"],
    ["2026-12-17T11:00:00Z", "just now"],
    ["2026-12-17T09:59:30Z", "1m ago"],
    ["2026-12-17T09:58:59Z", "2m ago"],
    ["2026-12-17T07:00:00Z", "3h ago"],
    ["2026-12-14T09:00:00Z", "3d ago"],
  ])("the age of %j is %s", (time, expected) => {
    expect(relativeAge(time, Date.parse("2026-12-17T10:01:00Z"))).toBe(expected);
  });

  it("search looks in the summary, project and agent; a project filter matches exactly", () => {
    const all = [session("a", undefined, undefined, { summary: "Pricing", project: "atlas" }), session("b", undefined, undefined, { agent_id: "Ops-Agent", project: "atlas-2" })];
    expect(visibleSessions(all, { project: "", search: " ops " }).map((s) => s.id)).toEqual(["b"]);
    expect(visibleSessions(all, { project: "atlas", search: "" }).map((s) => s.id)).toEqual(["a"]);
  });

  it("the selection stays while listed, else moves to the first", () => {
    const list = [session("a"), session("b")];
    expect(keptSelection(list, "b")).toBe("b");
    expect(keptSelection(list, "gone")).toBe("a");
    expect(keptSelection([], "a")).toBeNull();
  });

  it("keeps twelve unique files in order and counts unique task mentions", () => {
    const others = Array.from({ length: 13 }, (_, i) => `docs/f${i}.pdf`).join(", ");
    const refs = extractReferences([`notes/a.md and notes/a.md, again notes/a.md; ${others}`]);
    expect(refs.files).toHaveLength(12);
    expect(refs.files[0]).toBe("notes/a.md");
    expect(refs.files[11]).toBe("docs/f10.pdf");
    expect(extractReferences(["see nextsteps and planner/2026-12-14.md"]).tasks).toBe(2);
    expect(extractReferences(["one nextstep", "nextstep again"]).tasks).toBe(1);
  });

  it("a mentioned path opens without white space or slashes at its ends", () => {
    expect(extractReferences(["open /notes/a.md now"]).files.map(referencePath)).toEqual(["notes/a.md"]);
    expect(referencePath(" //docs/b.pdf/ ")).toBe("docs/b.pdf");
  });
});
