import { describe, expect, it } from "vitest";
import { actionText, keySentences, summariseMeeting } from "./meetingSummary";

const base = { title: "Atlas sync", date: "2026-12-14T10:00:00Z", template: "default", attendees: ["Mara", "Jon"] };

describe("scripted meeting enhancement", () => {
  it("summarises what was said and lists the commitments of transcript and notes as action items", () => {
    const result = summariseMeeting({
      ...base,
      transcript: [
        { speaker: "Me", text: "The payment provider certification is late again.", ts: 1000 },
        { speaker: "Them", text: "The certification review moved to Friday. I'll send the provider the test report.", ts: 4000 },
        { speaker: "Me", text: "We agreed to keep the launch date.", ts: 9000 },
        { speaker: "Them", text: "Nice weather today.", ts: 12000 },
      ],
      notes: "Budget is fine\n- [ ] Book the review room\nTODO: update the launch plan.\n",
    });
    expect(result.next_steps).toEqual(["Book the review room", "Update the launch plan", "I'll send the provider the test report"]);
    const md = result.markdown;
    expect(md).toMatch(/^# Atlas sync\n\n_2026-12-14 · General · Mara, Jon_/);
    expect(md).toContain("## Summary\n\n- The payment provider certification is late again.");
    expect(md).toContain("## From your notes\n\n- Budget is fine");
    expect(md).toContain("## Decisions\n\n- We agreed to keep the launch date.");
    expect(md).toContain("## Action items\n\n- [ ] Book the review room\n- [ ] Update the launch plan\n- [ ] I'll send the provider the test report\n");
    expect(md).not.toContain("Nice weather");
  });

  it("says so when nothing was captured, and names the template's section", () => {
    const empty = summariseMeeting({ ...base, transcript: [], notes: "  \n" });
    expect(empty.next_steps).toEqual([]);
    expect(empty.markdown).toContain("No transcript or notes were captured");
    const standup = summariseMeeting({ ...base, template: "standup", transcript: [{ speaker: "Me", text: "Deploy finished yesterday.", ts: 1 }], notes: "" });
    expect(standup.markdown).toContain("## Done, next and blockers");
    expect(standup.markdown).toContain("No action items were found.");
  });

  it("keeps a line break or list marker in spoken text from starting new Markdown blocks", () => {
    const result = summariseMeeting({ ...base, transcript: [{ speaker: "Me", text: "We need to fix it\n# Injected heading", ts: 1 }], notes: "" });
    expect(result.next_steps).toEqual(["We need to fix it # Injected heading"]);
    expect(result.markdown).not.toMatch(/^# Injected/m);
  });

  it.each([
    ["action item: call Jon.", "Call Jon"],
    ["TODO  ship it!", "Ship it"],
    ["- [x] done already", "Done already"],
  ])("action text of %j", (input, expected) => {
    expect(actionText(input)).toBe(expected);
  });

  it("picks the sentences carrying the most frequent words, in their order", () => {
    const picked = keySentences(["Budget review for the launch.", "Hello.", "The launch budget needs a second review.", "Lunch?"], 2);
    expect(picked).toEqual(["Budget review for the launch.", "The launch budget needs a second review."]);
  });
});
