/**
 * Meetings ("/meetings"): the list with its starter and brief, the live capture screen and
 * the post screen with the AI-written note. The query value "id" opens a meeting's note.
 */
import "../styles/meetings.css";
import { useEffect, useRef, useState } from "preact/hooks";
import type { Meeting } from "../core/records";
import { currentRoute, queryOfRoute } from "../core/router";
import type { CaptureArgs } from "./captureArgs";
import { LiveCaptureView } from "./LiveCaptureView";
import { meetingApi } from "./meetingApi";
import { resendKeptMeetingWrites } from "./live/keptMeetingWrites";
import { MeetingList } from "./MeetingList";
import { MeetingNoteView } from "./MeetingNoteView";
import type { EnhanceResult } from "./meetingRecords";

export type MeetingsScreen =
  | { screen: "list" }
  | { screen: "live"; args: CaptureArgs; capture: number }
  | { screen: "post"; meetingId: string; enhance?: EnhanceResult };

/** The live screen's arguments for resuming a meeting still live on the service: always microphone only. */
export function resumeArgsOf(meeting: Meeting): CaptureArgs {
  const args: CaptureArgs = { title: meeting.title ?? "", source: "mic", template: meeting.template || "default", resumeId: meeting.id };
  if (meeting.attendees) args.attendees = meeting.attendees;
  if (meeting.project_id) args.project_id = meeting.project_id;
  return args;
}

/**
 * Where a finished enhancement leads: the post screen when it comes from the capture on
 * screen, or, for a capture that was left, only while the list is showing.
 */
export function screenAfterEnhance(current: MeetingsScreen, capture: number, meetingId: string, enhance: EnhanceResult): MeetingsScreen {
  const fromShownCapture = current.screen === "live" && current.capture === capture;
  return fromShownCapture || current.screen === "list" ? { screen: "post", meetingId, enhance } : current;
}

export function MeetingsView() {
  const [state, setState] = useState<MeetingsScreen>({ screen: "list" });
  const lastRouteId = useRef("");
  const captures = useRef(0);
  const route = currentRoute.value;

  useEffect(() => {
    void resendKeptMeetingWrites({
      readNotes: async (notesPath) => (await meetingApi.getMeeting(decodeURIComponent(notesPath.split("/").at(-2) ?? ""))).raw_notes ?? "",
    });
  }, []);

  useEffect(() => {
    const id = (queryOfRoute(route).get("id") ?? "").trim();
    if (id === "" || id === lastRouteId.current) return;
    lastRouteId.current = id;
    setState({ screen: "post", meetingId: id });
  }, [route]);

  const openLive = (args: CaptureArgs) => setState({ screen: "live", args, capture: ++captures.current });
  const toList = () => setState({ screen: "list" });

  if (state.screen === "live") {
    const capture = state.capture;
    return (
      <div class="dm-root dm-root--live">
        <LiveCaptureView
          key={capture}
          args={state.args}
          onDone={(meetingId, enhance) => setState((current) => screenAfterEnhance(current, capture, meetingId, enhance))}
          onLeave={() => setState((current) => (current.screen === "live" && current.capture === capture ? { screen: "list" } : current))}
        />
      </div>
    );
  }
  if (state.screen === "post") {
    return (
      <div class="dm-root">
        <MeetingNoteView key={state.meetingId} meetingId={state.meetingId} enhance={state.enhance} onBack={toList} />
      </div>
    );
  }
  return (
    <div class="dm-root">
      <MeetingList onStart={openLive} onResume={(m) => openLive(resumeArgsOf(m))} onOpenPost={(m) => setState({ screen: "post", meetingId: m.id })} />
    </div>
  );
}
