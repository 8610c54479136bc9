import { describe, expect, it } from "vitest";
import { briefChips, briefSentence, briefText, dashboardCounts, greetingFor, meetingRow, riskRow, type DashboardData } from "./dashboard";
import type { StepItem } from "./nextSteps";

const step = (text: string, due = "", done = false): StepItem => ({ text, due, done });
const data = (partial: Partial<DashboardData>): DashboardData => ({ steps: [], risks: [], meetings: [], sessions: [], ...partial });
const sentence = (d: DashboardData, hour = 9) => briefText(briefSentence(dashboardCounts(d), hour, d.steps !== null));

describe("greeting", () => {
  it.each([
    [0, "Good morning"],
    [11, "Good morning"],
    [12, "Good afternoon"],
    [17, "Good afternoon"],
    [18, "Good evening"],
    [23, "Good evening"],
  ])("hour %i says %s", (hour, greeting) => {
    expect(greetingFor(hour)).toBe(greeting);
  });
});

describe("brief sentence", () => {
  it.each([
    [
      "due today wins over open steps",
      data({ steps: [step("a", "Today 14:00"), step("b"), step("c")], sessions: [{}, {}] }),
      "Good morning, Owner. You have 1 due today, and your vault holds 2 recorded sessions to draw on.",
    ],
    [
      "one open step, one session",
      data({ steps: [step("a"), step("b", "today", true)], sessions: [{}] }),
      "Good morning, Owner. You have 1 open next step, and your vault holds 1 recorded session to draw on.",
    ],
    [
      "one critical risk adds the clause",
      data({ steps: [], risks: [{ severity: "Critical" }, { severity: "low" }] }),
      "Good morning, Owner. You have 0 open next steps, 1 risk critical, and your vault holds 0 recorded sessions to draw on.",
    ],
    [
      "risks and sessions not yet arrived count 0",
      data({ steps: [step("a"), step("b")], risks: null, sessions: null }),
      "Good morning, Owner. You have 2 open next steps, and your vault holds 0 recorded sessions to draw on.",
    ],
    ["next steps not yet arrived", data({ steps: null }), "Pulling today together…"],
  ])("%s", (_name, d, expected) => {
    expect(sentence(d)).toBe(expected);
  });

  it("colours step and session counts with the accent and the risk clause with danger", () => {
    const pieces = briefSentence(dashboardCounts(data({ steps: [step("a")], risks: [{ sev: "crit" }, { level: "CRITICAL" }] })), 20, true);
    expect(pieces.filter((p) => p.tone === "acc").map((p) => p.text)).toEqual(["1 open next step", "0 recorded sessions"]);
    expect(pieces.filter((p) => p.tone === "danger").map((p) => p.text)).toEqual(["2 risks critical"]);
    expect(pieces[0].text).toBe("Good evening, Owner. You have ");
  });
});

describe("brief chips", () => {
  it("open steps keep the plural; risks and meetings follow their count", () => {
    const counts = dashboardCounts(data({ steps: [step("a")], risks: [{ severity: "critical" }], meetings: [{}] }));
    expect(briefChips(counts).map((c) => c.label)).toEqual(["1 open steps", "1 critical risk", "1 meeting"]);
    expect(briefChips(dashboardCounts(data({}))).map((c) => c.label)).toEqual(["0 open steps", "0 meetings"]);
  });
});

describe("card rows from odd records", () => {
  it("meeting rows fall back and join people lists", () => {
    expect(meetingRow({ start: "09:30", name: "Sync", attendees: ["Ana", "Ben"] })).toEqual({ time: "09:30", title: "Sync", people: "Ana, Ben" });
    expect(meetingRow({ title: 7, who: { bad: true } })).toEqual({ time: "—", title: "7", people: "" });
  });
  it("risk rows read severity as text", () => {
    expect(riskRow({ text: "Vendor slip", level: "Critical" })).toEqual({ title: "Vendor slip", severity: "Critical", critical: true });
    expect(riskRow({ severity: 3 })).toEqual({ title: "Risk", severity: "3", critical: false });
  });
});
