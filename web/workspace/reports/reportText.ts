/** The AI report's prompts, the file name it is saved under, and the text pieces of its stream. */
import { isRecord } from "../../core/fields";

export type ReportTemplate = "daily" | "weekly" | "custom";

export const ReportTemplates: ReadonlyArray<{ template: ReportTemplate; label: string }> = [
  { template: "daily", label: "Daily standup" },
  { template: "weekly", label: "Weekly rollup" },
  { template: "custom", label: "Custom" },
];

export const ALL_SCOPE = "__all__";

const TAIL =
  "Ground the report ONLY in the organization's vault (notes, sessions, tasks, risks and project files). Use clean markdown: a top-level title, section headings, and bullet points. Be concise and specific — cite concrete items where possible.";

/** Lower-case words joined by "-", at most 48 characters, "report" when nothing is left. */
export function reportSlug(text: string): string {
  const slug = text.toLowerCase().replace(/[^a-z0-9]+/g, "-").replace(/^-|-$/g, "").slice(0, 48);
  return slug || "report";
}

/** The calendar date in UTC, YYYY-MM-DD. */
export function reportDate(now: Date = new Date()): string {
  return now.toISOString().slice(0, 10);
}

/** The report's path without ".md": "reports/<slug>-<date>". */
export function reportStem(template: ReportTemplate, custom: string, date: string): string {
  const slug = template === "daily" ? "daily-standup" : template === "weekly" ? "weekly-rollup" : reportSlug(custom.trim() || "report");
  return `reports/${slug}-${date}`;
}

export function scopeText(scope: string, projects: ReadonlyArray<{ id: string; name?: string }>): string {
  if (scope === ALL_SCOPE) return "the whole vault";
  const project = projects.find((p) => p.id === scope);
  return `the project "${project?.name || scope}"`;
}

export function reportPrompt(template: ReportTemplate, scope: string, custom: string, date: string): string {
  if (template === "daily") {
    return `Write a DAILY STANDUP report for ${scope}, dated ${date}. Cover: what was accomplished in the last 24 hours, what is in progress, any blockers, and the next steps. ${TAIL}`;
  }
  if (template === "weekly") {
    return `Write a WEEKLY ROLLUP report for ${scope}, for the week ending ${date}. Cover: key accomplishments, notable trends or metrics, open risks, and priorities for next week. ${TAIL}`;
  }
  const request = custom.trim() || `Write a status report about ${scope}.`;
  return `${request}\n\nScope: ${scope}. Date: ${date}. ${TAIL}`;
}

/** The text piece of one stream event; events that do not parse or carry no `delta` give "". */
export function deltaOf(data: string): string {
  try {
    const event: unknown = JSON.parse(data);
    return isRecord(event) && typeof event.delta === "string" ? event.delta : "";
  } catch {
    return "";
  }
}
