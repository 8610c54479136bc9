/**
 * What the home dashboard has received so far; null while a result is on its way,
 * empty after a failed read. Every mount of the dashboard reloads all four.
 */
import { signal } from "@preact/signals";
import { latestOnly } from "../../core/latest";
import { valueOr, type Loaded } from "../../core/loaded";
import type { Meeting, Risk, WorkSession } from "../../core/records";
import { EmptyNextSteps, normalizeNextSteps, type StepItem } from "./nextSteps";
import { fetchMeetings, fetchNextSteps, fetchRisks, fetchSessions } from "./loaders";

export const homeSteps = signal<StepItem[] | null>(null);
export const homeRisks = signal<Risk[] | null>(null);
export const homeMeetings = signal<Meeting[] | null>(null);
export const homeSessions = signal<WorkSession[] | null>(null);

const latest = latestOnly();

/** Starts the four reads together; replies of an earlier load that arrive late are dropped. */
export function loadDashboard(): void {
  const current = latest.begin();
  homeSteps.value = null;
  homeRisks.value = null;
  homeMeetings.value = null;
  homeSessions.value = null;
  const whenCurrent =
    <T,>(apply: (loaded: Loaded<T>) => void) =>
    (loaded: Loaded<T>) => {
      if (current()) apply(loaded);
    };
  void fetchNextSteps().then(whenCurrent((reply) => (homeSteps.value = normalizeNextSteps(valueOr(reply, EmptyNextSteps)))));
  void fetchRisks().then(whenCurrent((risks) => (homeRisks.value = valueOr(risks, []))));
  void fetchMeetings().then(whenCurrent((meetings) => (homeMeetings.value = valueOr(meetings, []))));
  void fetchSessions("user").then(whenCurrent((sessions) => (homeSessions.value = valueOr(sessions, []))));
}
