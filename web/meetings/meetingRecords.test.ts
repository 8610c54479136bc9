import { describe, expect, it } from "vitest";
import { meetingStartBody } from "./meetingApi";
import {
  committedFromReply, enhanceResultFromReply, meetingBriefFromReply, meetingDetailFromReply, normalizeNotePath, transcriptSegmentFromReply,
} from "./meetingRecords";

describe("meeting records", () => {
  it.each([
    ["vault:///meetings/a.md", "meetings/a.md"],
    ["//notes/x.md", "notes/x.md"],
    ["notes/vault://x.md", "notes/vault://x.md"],
    [undefined, ""],
  ])("note path %j reads %j", (path, expected) => {
    expect(normalizeNotePath(path)).toBe(expected);
  });

  it("reads an enhance reply, telling an absent item list from an empty one", () => {
    expect(enhanceResultFromReply({ markdown: "# A", note_path: "/m.md" })).toEqual({ markdown: "# A", path: "/m.md" });
    expect(enhanceResultFromReply({ markdown: 3, path: "p.md", note_path: "q.md", next_steps: ["a", 4, "b"] })).toEqual({ markdown: "", path: "p.md", next_steps: ["a", "b"] });
    expect(enhanceResultFromReply(null)).toEqual({ markdown: "", path: "" });
  });

  it("reads detail, segment, brief and commit replies of any shape without throwing", () => {
    expect(meetingDetailFromReply({ meeting: { title: "T" }, note: 5 })).toEqual({ title: "T", raw_notes: "", note: "", note_path: "" });
    expect(meetingDetailFromReply("x")).toEqual({ raw_notes: "", note: "", note_path: "" });
    expect(meetingDetailFromReply({ transcript: [{ speaker: "Them", text: " Yes. ", ts: 1200 }, { text: "  " }, 7, { text: "Go" }] }).transcript).toEqual([
      { speaker: "Them", text: "Yes.", ts: 1200 },
      { speaker: "Me", text: "Go", ts: 0 },
    ]);
    expect(transcriptSegmentFromReply({ text: "  hi ", ts: -4 })).toEqual({ speaker: "Me", text: "hi", ts: 0 });
    expect(meetingBriefFromReply({ empty: "yes", prior_meetings: [{ title: "A" }, 1], open_next_steps: [{ text: "" }, { text: "Do", source: 2 }], risks: "none" })).toEqual({
      empty: false,
      prior_meetings: [{ id: "", path: "", title: "A", summary: "" }],
      open_next_steps: [{ text: "Do", source: "" }],
      risks: [],
    });
    expect([committedFromReply({ committed: 0 }), committedFromReply({ committed: "3" }), committedFromReply({})]).toEqual([0, undefined, undefined]);
  });

  it("leaves unknown values out of the create body", () => {
    expect(meetingStartBody({ title: "T", template: "default", attendees: [], project_id: "", source: "desktop-inperson" })).toEqual({ title: "T", template: "default", source: "desktop-inperson" });
  });
});
