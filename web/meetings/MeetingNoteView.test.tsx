// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { deferred, type Deferred } from "../workspace/testing";
import type { MeetingApi } from "./meetingApi";
import type { EnhanceResult, MeetingDetail } from "./meetingRecords";
import { MeetingNoteView } from "./MeetingNoteView";

type NoteApi = Pick<MeetingApi, "getMeeting" | "enhanceMeeting" | "commitMeetingActions">;

let host: HTMLElement;
let enhances: Array<Deferred<EnhanceResult>>;
let commits: Array<Deferred<{ committed?: number }>>;
let api: NoteApi;

const details: Record<string, MeetingDetail> = {
  a: { title: "Alpha", raw_notes: "", note: "- [ ] Alpha item\n", note_path: "meetings/a.md" },
  b: { title: "Beta", raw_notes: "", note: "- [ ] Beta item\n* [X] Beta done\n", note_path: "" },
};

const flush = () => act(async () => { await new Promise((r) => setTimeout(r, 0)); });
const items = () => [...host.querySelectorAll(".dm-action-text")].map((e) => e.textContent);
const rail = () => host.querySelector(".dm-post-rail")!.textContent ?? "";
const button = (label: string) => [...host.querySelectorAll("button")].find((b) => b.textContent?.trim() === label)!;

async function show(meetingId: string, enhance?: EnhanceResult) {
  act(() => render(<MeetingNoteView meetingId={meetingId} enhance={enhance} onBack={() => undefined} api={api} />, host));
  await flush();
}

beforeEach(() => {
  host = document.createElement("div");
  document.body.append(host);
  enhances = [];
  commits = [];
  api = {
    getMeeting: vi.fn(async (id: string) => details[id]!),
    enhanceMeeting: vi.fn(() => { const d = deferred<EnhanceResult>(); enhances.push(d); return d.promise; }),
    commitMeetingActions: vi.fn(() => { const d = deferred<{ committed?: number }>(); commits.push(d); return d.promise; }),
  };
});
afterEach(() => {
  render(null, host);
  host.remove();
});

describe("meeting note screen", () => {
  it("drops a re-enhancement that finishes after another meeting is shown", async () => {
    await show("a");
    act(() => button("Sales").click());
    await show("b");
    enhances[0]!.resolve({ markdown: "# Alpha again\n", path: "meetings/a.md", next_steps: ["From alpha"] });
    await flush();
    expect(items()).toEqual(["Beta item", "Beta done"]);
    expect(host.querySelector(".dm-toast")).toBeNull();
  });

  it("drops a commit reply that arrives after another meeting is shown", async () => {
    await show("a");
    act(() => button("Commit to Next Steps").click());
    await show("b");
    commits[0]!.resolve({ committed: 1 });
    await flush();
    expect(rail()).not.toContain("added to Next Steps");
    expect(items()).toEqual(["Beta item", "Beta done"]);
  });

  it("takes the handed-over items as they are, and the record's title when it arrives", async () => {
    await show("a", { markdown: "- [ ] In the note only\n", path: "/meetings/a.md" });
    expect(host.querySelector(".dm-post-head h1")!.textContent).toBe("Alpha");
    expect(rail()).toContain("No action items detected.");
    expect(host.querySelector(".dm-note-md")!.textContent).toContain("In the note only");
  });

  it.each([
    [{}, "2 added to Next Steps"],
    [{ committed: 0 }, "0 added to Next Steps"],
  ])("reports a commit reply %j as %j", async (reply, text) => {
    await show("b");
    act(() => button("Commit to Next Steps").click());
    expect(api.commitMeetingActions).toHaveBeenCalledWith("b", ["Beta item", "Beta done"]);
    commits[0]!.resolve(reply);
    await flush();
    expect(rail()).toContain(text);
  });

  it("disables the commit when every item is unticked", async () => {
    await show("b");
    for (const row of host.querySelectorAll<HTMLElement>(".dm-action")) act(() => row.click());
    expect(button("Commit to Next Steps").disabled).toBe(true);
  });
});
