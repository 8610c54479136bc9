/** The Risks mode's filters: one severity level and one project, sorted by severity. */
import type { Risk } from "../../core/records";
import { normalizeSeverity, severityRank, type Severity } from "../kit/severity";

export interface RiskFilter {
  severity: Severity | null;
  project: string | null;
}

/** Matching risks by severity rank; equal ranks keep the server's order. */
export function filterRisks(risks: readonly Risk[], filter: RiskFilter): Risk[] {
  return risks
    .filter((risk) => filter.severity === null || normalizeSeverity(risk.severity) === filter.severity)
    .filter((risk) => filter.project === null || (risk.project ?? "") === filter.project)
    .map((risk, index) => ({ risk, index }))
    .sort((a, b) => severityRank(a.risk.severity) - severityRank(b.risk.severity) || a.index - b.index)
    .map((entry) => entry.risk);
}

/** Project chips appear only when at least two projects occur. */
export function riskProjects(risks: readonly Risk[]): string[] {
  const projects = [...new Set(risks.map((risk) => risk.project ?? "").filter((p) => p !== ""))].sort();
  return projects.length >= 2 ? projects : [];
}
