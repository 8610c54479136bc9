/**
 * What the home dashboard has received so far; null while a result is on its way.
 * Every mount of the dashboard reloads all four.
 */
import { signal } from "@preact/signals";
import type { ServerRecord } from "./fields";
import { fetchMeetings, fetchNextSteps, fetchRisks, fetchSessions } from "./loaders";
import { normalizeNextSteps, type StepItem } from "./nextSteps";

export const homeSteps = signal<StepItem[] | null>(null);
export const homeRisks = signal<ServerRecord[] | null>(null);
export const homeMeetings = signal<ServerRecord[] | null>(null);
export const homeSessions = signal<ServerRecord[] | null>(null);

let latestLoad = 0;

/** Starts the four reads together; replies of an earlier load that arrive late are dropped. */
export function loadDashboard(): void {
  const load = ++latestLoad;
  const current = () => load === latestLoad;
  homeSteps.value = null;
  homeRisks.value = null;
  homeMeetings.value = null;
  homeSessions.value = null;
  void fetchNextSteps().then((reply) => {
    if (current()) homeSteps.value = normalizeNextSteps(reply);
  });
  void fetchRisks().then((risks) => {
    if (current()) homeRisks.value = risks;
  });
  void fetchMeetings().then((meetings) => {
    if (current()) homeMeetings.value = meetings;
  });
  void fetchSessions("user").then((sessions) => {
    if (current()) homeSessions.value = sessions;
  });
}
