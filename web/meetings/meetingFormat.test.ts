import { describe, expect, it } from "vitest";
import { defaultMeetingTitle, formatMeetingDate, parseActionItems, relativeStartLabel, upcomingMeetings } from "./meetingFormat";

const now = new Date(2026, 11, 14, 17, 30, 0).getTime();
const at = (ms: number) => new Date(now + ms).toISOString();

describe("meeting formatting", () => {
  it.each([
    [30_000, "now"],
    [-60_000, "started 1 min ago"],
    [-30_000, "now"],
    [90_000, "in 2 min"],
    [59 * 60_000, "in 59 min"],
    [90 * 60_000, "in 2 hr"],
    [60 * 60_000, "in 1 hr"],
  ])("start %d ms from now reads %j", (offset, label) => {
    expect(relativeStartLabel(at(offset), now)).toBe(label);
  });

  it("labels dates by day and gives nothing for absent or broken dates", () => {
    expect(formatMeetingDate(new Date(2026, 11, 14, 9, 5).toISOString(), now)).toMatch(/^Today · 9:05/);
    expect(formatMeetingDate(new Date(2026, 11, 13, 9, 5).toISOString(), now)).toMatch(/^Yesterday · /);
    expect(formatMeetingDate(new Date(2026, 11, 1, 9, 5).toISOString(), now)).toMatch(/^Dec 1 · 9:05/);
    expect([formatMeetingDate(undefined, now), formatMeetingDate("soon", now), relativeStartLabel("later", now)]).toEqual(["", "", ""]);
    expect(defaultMeetingTitle(now)).toMatch(/^Meeting · Dec 14 5:30\sPM$/);
  });

  it("keeps upcoming entries in the window, earliest first, counting attendees only when they are a list", () => {
    const list = upcomingMeetings([
      { id: "late", start: at(121 * 60_000), title: "Too late" },
      { id: "b", start: at(90 * 60_000), title: "B", attendees: "Mara, Jon" },
      { id: "old", start: at(-31 * 60_000), title: "Too old" },
      { id: "a", start: at(-10 * 60_000), title: "A", attendees: ["Mara", "Jon"] },
      { id: "bad", start: "tomorrow-ish", title: "Bad" },
      "not a record",
    ], 7_200_000, now);
    expect(list.map((e) => [e.id, e.people, e.attendees])).toEqual([["a", 2, ["Mara", "Jon"]], ["b", 0, []]]);
    expect(upcomingMeetings({ 0: { start: at(0) } }, 7_200_000, now)).toEqual([]);
  });

  it("finds open and ticked check boxes and nothing else", () => {
    const note = "- [ ] Send the deck\n* [X] Book the room\r\n-[ ] no space\n- [ ] \n  - [x]   Indented item  \n- [] Empty box\n1. [ ] numbered";
    expect(parseActionItems(note)).toEqual(["Send the deck", "Book the room", "Indented item", "Empty box"]);
  });
});
