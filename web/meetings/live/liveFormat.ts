/** Texts of the live capture screen, as pure functions of its state. */
import type { SaveState } from "../../workspace/kit";

export type LiveStatus = "starting" | "idle" | "listening" | "paused" | "reconnecting" | "no-audio" | "error";

/** A finished transcript line as a screen reader says it: the speaker, then the words ("Me: We ship Friday."). */
export function spokenLine(line: { speaker: string; text: string }): string {
  const speaker = line.speaker.trim();
  return speaker === "" ? line.text : `${speaker}: ${line.text}`;
}

/** Minutes and two-digit seconds, without an hour part: 75 minutes 3 seconds read "75:03". */
export function formatClock(ms: number): string {
  const s = Math.max(0, Math.floor(Number.isFinite(ms) ? ms / 1000 : 0));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, "0")}`;
}

export function captureStatusLabel(status: LiveStatus, paused: boolean): string {
  if (paused) return "Paused";
  switch (status) {
    case "starting":
      return "Starting…";
    case "no-audio":
      return "No audio detected";
    case "reconnecting":
      return "Reconnecting…";
    case "error":
      return "Capture interrupted";
    case "paused":
      return "Paused";
    case "idle":
      return "Ready";
    default:
      return "Listening…";
  }
}

export function statusDotKind(status: LiveStatus, paused: boolean): "idle" | "live" | "warn" {
  if (paused) return "idle";
  return status === "listening" ? "live" : "warn";
}

/** Whole minutes reported by the stop call: 29 s give 0, 90 s give 2. */
export function durationMinutes(elapsedMs: number): number {
  return Math.max(0, Math.round(elapsedMs / 60_000));
}

export function unsentText(unsent: number): string {
  if (unsent <= 0) return "";
  return unsent === 1 ? "1 transcript line not sent yet" : `${unsent} transcript lines not sent yet`;
}

export function notesSaveText(state: SaveState): string {
  switch (state) {
    case "saving":
      return "Saving…";
    case "saved":
      return "Saved";
    case "queued":
      return "Will be sent when you're back online";
    case "error":
      return "Not saved — retrying";
    default:
      return "autosaved";
  }
}

export const MIC_BLOCKED_TEXT =
  "Microphone access was blocked. Enable it for qUELVo in your OS Settings → Privacy → Microphone, then try again.";
export const CREATE_FAILED_TEXT = "Couldn't start the meeting — check your connection and try again.";
export const ENHANCE_QUEUED_TEXT = "You're offline. The AI note request will be sent when you're back online.";
export const ENHANCE_FAILED_TEXT = "The AI note couldn't be generated just now. Your transcript and notes are saved.";
export const START_FAILED_TEXT = "Couldn't start capture.";
