/**
 * What the home dashboard says, computed from whatever has arrived: counts,
 * greeting, the brief's sentence and the row texts of its cards.
 */
import type { ServerRecord } from "../../core/fields";
import { meetingFromReply, riskFromReply, type Meeting, type Risk, type WorkSession } from "../../core/records";
import type { StepItem } from "./nextSteps";

/** Records as the stores hold them; an entry not yet read into its record is read the same way. */
export interface DashboardData {
  /** null until the next steps have arrived. */
  steps: StepItem[] | null;
  risks: readonly (Risk | ServerRecord)[] | null;
  meetings: readonly (Meeting | ServerRecord)[] | null;
  sessions: readonly (WorkSession | ServerRecord)[] | null;
}

const asRecord = (value: Risk | Meeting | ServerRecord) => value as ServerRecord;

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

export function riskSeverity(risk: Risk | ServerRecord): string {
  return riskFromReply(asRecord(risk)).severity;
}

export function isCriticalRisk(risk: Risk | ServerRecord): boolean {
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

export function meetingRow(entry: Meeting | ServerRecord): MeetingRow {
  const meeting = meetingFromReply(asRecord(entry));
  return {
    time: meeting.time || "—",
    title: meeting.title || "Meeting",
    people: (meeting.attendees ?? []).join(", "),
  };
}

export interface RiskRow {
  title: string;
  severity: string;
  critical: boolean;
}

export function riskRow(entry: Risk | ServerRecord): RiskRow {
  const risk = riskFromReply(asRecord(entry));
  return {
    title: risk.title || "Risk",
    severity: risk.severity,
    critical: risk.severity.toLowerCase().includes("crit"),
  };
}

/** "Thu, Dec 17" in the user's locale. */
export function shortDate(date: Date): string {
  return date.toLocaleDateString(undefined, { weekday: "short", month: "short", day: "numeric" });
}
