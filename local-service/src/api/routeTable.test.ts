import { describe, expect, it } from "vitest";
import { isPlannerDate } from "./planRoutes";
import { matchRoutePath } from "./routeTable";

describe("route table paths", () => {
  it.each([
    ["/api/mobile/risks", "/api/mobile/risks", ""],
    ["/api/mobile/risks", "/api/mobile/risks/", null],
    ["/api/mobile/risks/:param", "/api/mobile/risks/risk%201", "risk 1"],
    ["/api/mobile/risks/:param", "/api/mobile/risks/", null],
    ["/api/mobile/risks/:param", "/api/mobile/risks/a/b", null],
    ["/api/mobile/risks/:param", "/api/mobile/risksx", null],
    ["/api/mobile/risks/:param", "/api/mobile/risks/%E0%A4%A", null],
    ["/api/mobile/meetings/:param/stop", "/api/mobile/meetings/m%2F1/stop", "m/1"],
    ["/api/mobile/meetings/:param/stop", "/api/mobile/meetings/m1/stop/x", null],
    ["/api/mobile/meetings/:param/stop", "/api/mobile/meetings//stop", null],
    ["/api/mobile/meetings/:param/stop", "/api/mobile/meetings/m1/enhance", null],
  ])("%s against %s", (pattern, path, expected) => {
    expect(matchRoutePath(pattern, path)).toBe(expected);
  });

  it.each([
    ["2026-12-14", true],
    ["2024-02-29", true],
    ["2026-02-30", false],
    ["2026-13-01", false],
    ["../x", false],
    ["2026-1-01", false],
  ])("planner date %s", (date, ok) => {
    expect(isPlannerDate(date)).toBe(ok);
  });
});
