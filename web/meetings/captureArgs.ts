/**
 * What the list screen hands to the live screen, and the live screen's properties.
 * `MeetingsView` renders `LiveCaptureView` (LiveCaptureView.tsx) with these.
 */
import type { EnhanceResult, MeetingSource } from "./meetingRecords";

export interface CaptureArgs {
  /** Shown by the live screen as given. */
  title: string;
  /** "dual": microphone and system or tab audio; "mic": microphone only. */
  source: "dual" | "mic";
  template: string;
  /** Id of a meeting still live on the service; present only when resuming. */
  resumeId?: string;
  attendees?: string[];
  project_id?: string;
}

export interface LiveCaptureProps {
  args: CaptureArgs;
  onDone: (meetingId: string, result: EnhanceResult) => void;
  onLeave: () => void;
}

/** The create call's `source` for a capture source. */
export function startSourceOf(source: CaptureArgs["source"]): MeetingSource {
  return source === "dual" ? "desktop-dual" : "desktop-inperson";
}
