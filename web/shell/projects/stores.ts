/**
 * The projects view's three counts for the current focus; null while loading.
 */
import { signal } from "@preact/signals";
import { latestOnly } from "../../core/latest";
import { focusedProjectId } from "../projectFocus";
import { fetchNextSteps, fetchRisks, fetchSessions } from "../home/loaders";
import { nextStepsCount } from "../home/nextSteps";

export interface ProjectCounts {
  nextSteps: number;
  risks: number;
  sessions: number;
}

export const ZeroCounts: ProjectCounts = Object.freeze({ nextSteps: 0, risks: 0, sessions: 0 });

export const projectCounts = signal<ProjectCounts | null>(null);

const latest = latestOnly();

/**
 * Asks for the counts of the given focus. Only the sessions are asked for the
 * project; next steps and risks count the whole organisation. A reply that
 * arrives after the focus changed (or a newer load started) is dropped; when any
 * of the three fails, all three show 0.
 */
export async function loadProjectCounts(focus: string): Promise<void> {
  const current = latest.begin();
  projectCounts.value = null;
  const [steps, risks, sessions] = await Promise.all([fetchNextSteps(), fetchRisks(), fetchSessions("user", focus)]);
  if (!current() || focusedProjectId.value !== focus) return;
  projectCounts.value =
    steps.state === "ready" && risks.state === "ready" && sessions.state === "ready"
      ? { nextSteps: nextStepsCount(steps.value), risks: risks.value.length, sessions: sessions.value.length }
      : ZeroCounts;
}
