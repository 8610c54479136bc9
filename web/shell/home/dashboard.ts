/**
 * What the home dashboard says, computed from whatever has arrived: counts,
 * greeting, the brief's sentence and the row texts of its cards.
 */
import { firstField, type ServerRecord } from "./fields";
import type { StepItem } from "./nextSteps";

export interface DashboardData {
  /** null until the next steps have arrived. */
  steps: StepItem[] | null;
  risks: ServerRecord[] | null;
  meetings: ServerRecord[] | null;
  sessions: ServerRecord[] | null;
}

export interface DashboardCounts {
  openSteps: number;
  dueToday: number;
  criticalRisks: number;
  risks: number;
  meetings: number;
  sessions: number;
}

export function openSteps(steps: readonly StepItem[]): StepItem[] {
  return steps.filter((step) => !step.done);
}

export function riskSeverity(risk: ServerRecord): string {
  return firstField(risk, ["severity", "sev", "level"]);
}

export function isCriticalRisk(risk: ServerRecord): boolean {
  return riskSeverity(risk).toLowerCase().includes("crit");
}

export function dashboardCounts(data: DashboardData): DashboardCounts {
  const open = openSteps(data.steps ?? []);
  const risks = data.risks ?? [];
  return {
    openSteps: open.length,
    dueToday: open.filter((step) => step.due.toLowerCase().includes("today")).length,
    criticalRisks: risks.filter(isCriticalRisk).length,
    risks: risks.length,
    meetings: (data.meetings ?? []).length,
    sessions: (data.sessions ?? []).length,
  };
}

export function greetingFor(hour: number): string {
  if (hour < 12) return "Good morning";
  if (hour < 18) return "Good afternoon";
  return "Good evening";
}

const plural = (count: number, word: string) => word + (count === 1 ? "" : "s");

/** A piece of the brief's sentence; `tone` picks the colour of the highlighted counts. */
export interface BriefPiece {
  text: string;
  tone?: "acc" | "danger";
}

export const BriefPending = "Pulling today together…";

export function briefSentence(counts: DashboardCounts, hour: number, stepsArrived: boolean): BriefPiece[] {
  if (!stepsArrived) return [{ text: BriefPending }];
  const due = counts.dueToday > 0;
  const stepNumber = due ? counts.dueToday : counts.openSteps;
  const stepPhrase = due ? "due today" : plural(counts.openSteps, "open next step");
  const pieces: BriefPiece[] = [
    { text: `${greetingFor(hour)}, Owner. You have ` },
    { text: `${stepNumber} ${stepPhrase}`, tone: "acc" },
  ];
  if (counts.criticalRisks > 0) {
    pieces.push({ text: ", " }, { text: `${counts.criticalRisks} ${plural(counts.criticalRisks, "risk")} critical`, tone: "danger" });
  }
  pieces.push(
    { text: ", and your vault holds " },
    { text: `${counts.sessions} ${plural(counts.sessions, "recorded session")}`, tone: "acc" },
    { text: " to draw on." },
  );
  return pieces;
}

export const briefText = (pieces: readonly BriefPiece[]) => pieces.map((p) => p.text).join("");

export interface BriefChip {
  label: string;
  dot: "acc" | "danger" | "warn";
  route: string;
}

export function briefChips(counts: DashboardCounts): BriefChip[] {
  const chips: BriefChip[] = [{ label: `${counts.openSteps} open steps`, dot: "acc", route: "/plan" }];
  if (counts.criticalRisks > 0) {
    chips.push({ label: `${counts.criticalRisks} ${plural(counts.criticalRisks, "critical risk")}`, dot: "danger", route: "/plan" });
  }
  chips.push({ label: `${counts.meetings} ${plural(counts.meetings, "meeting")}`, dot: "warn", route: "/meetings" });
  return chips;
}

export interface MeetingRow {
  time: string;
  title: string;
  people: string;
}

export function meetingRow(meeting: ServerRecord): MeetingRow {
  return {
    time: firstField(meeting, ["time", "when", "start"]) || "—",
    title: firstField(meeting, ["title", "name", "label"]) || "Meeting",
    people: firstField(meeting, ["who", "attendees", "with"]),
  };
}

export interface RiskRow {
  title: string;
  severity: string;
  critical: boolean;
}

export function riskRow(risk: ServerRecord): RiskRow {
  return {
    title: firstField(risk, ["title", "text", "name", "label"]) || "Risk",
    severity: riskSeverity(risk),
    critical: isCriticalRisk(risk),
  };
}

/** "Thu, Dec 17" in the user's locale. */
export function shortDate(date: Date): string {
  return date.toLocaleDateString(undefined, { weekday: "short", month: "short", day: "numeric" });
}
