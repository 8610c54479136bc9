import { describe, expect, it } from "vitest";
import { listFromReply, meetingFromReply, nextStepsFromReply, riskFromReply, workSessionFromReply } from "./records";

describe("replies read into records", () => {
  it("a list is read only from an object's key, and only its object entries", () => {
    const ids = (reply: unknown) => listFromReply(reply, "risks", riskFromReply).map((r) => r.id);
    expect(ids({ risks: [{ id: "r1" }, null, "x", [1], { id: 2 }] })).toEqual(["r1", "2"]);
    expect(ids({ risks: { id: "r1" } })).toEqual([]);
    expect(ids([{ id: "r1" }])).toEqual([]);
    expect(ids(null)).toEqual([]);
  });

  it.each([
    ["other names for title and severity", { text: "Vendor slip", level: "High" }, { id: "", title: "Vendor slip", severity: "High" }],
    ["the record's own names win", { title: "T", name: "N", severity: "low", sev: "crit" }, { id: "", title: "T", severity: "low" }],
    ["wrong types fall back", { id: null, title: { bad: 1 }, severity: 3, owner: 4, acked: "yes" }, { id: "", title: "", severity: "3" }],
    ["optional texts and the flag are kept", { id: "r", title: "t", severity: "s", owner: "Ana", acked: false }, { id: "r", title: "t", severity: "s", owner: "Ana", acked: false }],
  ])("risk: %s", (_name, reply, expected) => {
    expect(riskFromReply(reply)).toEqual(expected);
    expect(riskFromReply(riskFromReply(reply) as never)).toEqual(expected);
  });

  it.each([
    ["other names", { name: "Sync", start: "09:30", who: "Ana" }, { id: "", title: "Sync", time: "09:30", attendees: ["Ana"] }],
    ["people as records and lists", { id: "m", attendees: ["Ana", { name: "Ben" }, {}, 3] }, { id: "m", attendees: ["Ana", "Ben", "3"] }],
    ["an empty first people key gives way", { who: [], with: "Cy" }, { id: "", attendees: ["Cy"] }],
    ["typed fields are kept only with their type", { id: "m", status: "live", duration_min: "45", enhanced: "true", date: 5 }, { id: "m", status: "live", duration_min: 45 }],
  ])("meeting: %s", (_name, reply, expected) => {
    expect(meetingFromReply(reply)).toEqual(expected);
    expect(meetingFromReply(meetingFromReply(reply) as never)).toEqual(expected);
  });

  it("a work session keeps its texts and a usable message count", () => {
    expect(workSessionFromReply({ id: 9, summary: "s", user: ["u"], message_count: "12", rollup: { a: 1 } })).toEqual({
      id: "9",
      summary: "s",
      message_count: 12,
      rollup: { a: 1 },
    });
    expect(workSessionFromReply({})).toEqual({ id: "" });
  });

  it.each([
    ["a line number that is not a whole number from 1 is dropped", { source: "a.md", line: 0, text: "t", checked: true }, { source: "a.md", text: "t", checked: true }],
    ["a numeric text line is read", { source: "a.md", line: "4", text: "t", checked: "true", project: "atlas" }, { source: "a.md", line: 4, text: "t", checked: false, project: "atlas" }],
    ["a fractional line is dropped", { source: "a.md", line: 2.5, text: "t" }, { source: "a.md", text: "t", checked: false }],
  ])("next step: %s", (_name, item, expected) => {
    expect(nextStepsFromReply({ groups: [{ label: "g", items: [item] }] }).groups[0]!.items).toEqual([expected]);
  });

  it("next steps keep only a true truncated flag and read odd replies as empty", () => {
    expect(nextStepsFromReply({ groups: [], truncated: "yes", count: "3" })).toEqual({ groups: [], count: 3 });
    expect(nextStepsFromReply({ groups: [{ items: "x" }], truncated: true })).toEqual({ groups: [{ label: "", items: [] }], truncated: true });
    expect(nextStepsFromReply("nope")).toEqual({ groups: [] });
  });
});
