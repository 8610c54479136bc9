import { describe, expect, it } from "vitest";
import { captureArgsFor } from "./MeetingList";
import { resumeArgsOf, screenAfterEnhance, type MeetingsScreen } from "./MeetingsView";

const result = { markdown: "# Done", path: "meetings/a.md", next_steps: [] };
const live = (capture: number): MeetingsScreen => ({ screen: "live", args: { title: "T", source: "dual", template: "default" }, capture });

describe("meetings screens", () => {
  it.each<[string, MeetingsScreen, boolean]>([
    ["the capture on screen", live(3), true],
    ["a left capture while the list shows", { screen: "list" }, true],
    ["a left capture while another capture runs", live(4), false],
    ["a left capture while another note shows", { screen: "post", meetingId: "other" }, false],
  ])("an enhancement finishing for %s opens its note: %s", (_, current, opens) => {
    const next = screenAfterEnhance(current, 3, "m-1", result);
    expect(next).toEqual(opens ? { screen: "post", meetingId: "m-1", enhance: result } : current);
  });

  it("starts with the typed title, trimmed, or the default title, and an upcoming entry with its own values", () => {
    const now = new Date(2026, 11, 14, 17, 30).getTime();
    const starter = { title: "   ", template: "sales", source: "mic" as const };
    expect(captureArgsFor(starter, undefined, now)).toEqual({ title: expect.stringMatching(/^Meeting · Dec 14 /), source: "mic", template: "sales" });
    expect(captureArgsFor({ ...starter, title: " Sync " }, undefined, now).title).toBe("Sync");
    const entry = { id: "u", start: "", title: "Board prep", attendees: ["Mara"], project_id: "atlas", people: 1 };
    expect(captureArgsFor(starter, entry, now)).toEqual({ title: "Board prep", source: "dual", template: "sales", attendees: ["Mara"], project_id: "atlas" });
  });

  it("resumes a live meeting with the microphone only", () => {
    expect(resumeArgsOf({ id: "m-9", title: "Standup", status: "live", template: "standup", attendees: ["Jon"] })).toEqual({
      title: "Standup", source: "mic", template: "standup", resumeId: "m-9", attendees: ["Jon"],
    });
  });
});
