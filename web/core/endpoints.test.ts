import { describe, expect, it } from "vitest";
import { EndpointTable } from "./endpoints";

describe("EndpointTable", () => {
  it("has the 41 entries, every fixed path under /api/mobile/", () => {
    const entries = Object.entries(EndpointTable);
    expect(entries).toHaveLength(41);
    for (const [, value] of entries) {
      const path = typeof value === "function" ? (value as (...a: string[]) => string)("x", "y", "z") : value;
      expect(path.startsWith("/api/mobile/")).toBe(true);
    }
  });

  it.each([
    ["sessionsScoped without project", EndpointTable.sessionsScoped("all work"), "/api/mobile/sessions?scope=all%20work"],
    ["sessionsScoped with project", EndpointTable.sessionsScoped("p", "a&b"), "/api/mobile/sessions?scope=p&project=a%26b"],
    ["sessionsScoped with empty project", EndpointTable.sessionsScoped("p", ""), "/api/mobile/sessions?scope=p"],
    ["session without rollup", EndpointTable.session("a b"), "/api/mobile/sessions/a%20b"],
    ["session with rollup", EndpointTable.session("s1", "day"), "/api/mobile/sessions/s1?rollup=day"],
    ["chatDetail with date", EndpointTable.chatDetail("c/1", "2026-01-02"), "/api/mobile/chat/c%2F1?date=2026-01-02"],
    ["chatDetail without date", EndpointTable.chatDetail("c1"), "/api/mobile/chat/c1"],
    ["riskPatch", EndpointTable.riskPatch("r?1"), "/api/mobile/risks/r%3F1"],
    ["planner", EndpointTable.planner("2026-06-01"), "/api/mobile/planner/2026-06-01"],
    ["meetingsBrief empty", EndpointTable.meetingsBrief(), "/api/mobile/meetings/brief?title=&attendees=&project_id="],
    ["meetingsBrief values", EndpointTable.meetingsBrief("Q&A", "Ann, Bo", "p1"), "/api/mobile/meetings/brief?title=Q%26A&attendees=Ann%2C%20Bo&project_id=p1"],
    ["meetingCommitActions", EndpointTable.meetingCommitActions("m 1"), "/api/mobile/meetings/m%201/commit-actions"],
    ["unreserved marks pass", EndpointTable.meeting("a-_.!~*'()é"), "/api/mobile/meetings/a-_.!~*'()%C3%A9"],
  ])("%s", (_name, actual, expected) => {
    expect(actual).toBe(expected);
  });
});
