// The sample workspace the local service answers with: one person in two organisations.

export interface Organization {
  id: string;
  name: string;
  has_pod: boolean;
}

export const OWNER = { id: "u-owner", name: "Owner", email: "owner@quelvo.localhost" };

export const ORGANIZATIONS: Organization[] = [
  { id: "org-northwind", name: "Northwind Studio", has_pod: true },
  { id: "org-sandbox", name: "Sandbox Lab", has_pod: false },
];

export const POD_ORG_ID = "org-northwind";

export type MeScenario = "default" | "no-pod" | "single" | "empty" | "unnamed";

export interface MeReply {
  user: typeof OWNER;
  orgs: Organization[];
  active_org: string;
}

/** The "/api/mobile/me" reply of each scenario tests can pick. */
export function meReply(scenario: MeScenario): MeReply {
  switch (scenario) {
    case "no-pod":
      return { user: OWNER, orgs: ORGANIZATIONS.map((o) => ({ ...o, has_pod: false })), active_org: "org-sandbox" };
    case "single":
      return { user: OWNER, orgs: [ORGANIZATIONS[0]!], active_org: POD_ORG_ID };
    case "empty":
      return { user: OWNER, orgs: [], active_org: "" };
    case "unnamed":
      return { user: OWNER, orgs: ORGANIZATIONS.map((o) => ({ ...o, name: "" })), active_org: POD_ORG_ID };
    default:
      return { user: OWNER, orgs: ORGANIZATIONS.map((o) => ({ ...o })), active_org: POD_ORG_ID };
  }
}

export interface ProjectSeed {
  id: string;
  name: string;
  title: string;
  slug: string;
}

export const PROJECTS: ProjectSeed[] = [
  { id: "atlas", name: "Atlas launch", title: "Atlas launch", slug: "atlas" },
  { id: "harbor", name: "Harbor migration", title: "Harbor migration", slug: "harbor" },
  { id: "orchard", name: "Orchard research", title: "Orchard research", slug: "orchard" },
];

export interface Risk {
  id: string;
  title: string;
  severity: string;
  status: string;
  project: string;
  owner: string;
  description: string;
  mitigation: string;
  contingency: string;
  trigger: string;
  source?: string;
  acked: boolean;
}

export const RISKS: Risk[] = [
  {
    id: "risk-1", title: "Payment provider certification slips", severity: "critical", status: "open", project: "atlas",
    owner: "Mara", description: "Certification review is booked for the week of launch.",
    mitigation: "Book a pre-review slot with the provider.", contingency: "Launch with invoices only.",
    trigger: "No confirmation by Friday.", source: "projects/atlas/launch-plan.md", acked: false,
  },
  {
    id: "risk-2", title: "Legacy export jobs fail on large tenants", severity: "high", status: "open", project: "harbor",
    owner: "Jon", description: "Exports above 2 GB time out on the old cluster.",
    mitigation: "Split exports per month.", contingency: "Run exports by hand over the weekend.",
    trigger: "Any export over 90 minutes.", source: "projects/harbor/migration-notes.md", acked: false,
  },
  {
    id: "risk-3", title: "Interview panel not staffed", severity: "medium", status: "monitoring", project: "orchard",
    owner: "Ines", description: "Only two researchers are free in March.",
    mitigation: "Ask the design team for one more interviewer.", contingency: "Move four interviews to April.",
    trigger: "Fewer than three confirmed interviewers.", acked: false,
  },
  {
    id: "risk-4", title: "Office move overlaps the review week", severity: "low", status: "open", project: "atlas",
    owner: "Owner", description: "Desks move on the 14th.", mitigation: "Keep the review remote.",
    contingency: "Postpone the move.", trigger: "Facilities confirm the date.", acked: true,
  },
];

export interface WorkSession {
  id: string;
  summary: string;
  project: string;
  agent_id: string;
  user: string;
  rollup?: string;
  started_at: string;
  last_activity_at: string;
  message_count: number;
}

function hoursAgo(now: number, hours: number): string {
  return new Date(now - hours * 3600_000).toISOString();
}

export function workSessions(now: number): WorkSession[] {
  return [
    { id: "ses-101", summary: "Drafted the Atlas launch checklist and pricing notes", project: "atlas", agent_id: "desk-agent", user: "u-owner", started_at: hoursAgo(now, 3), last_activity_at: hoursAgo(now, 2), message_count: 14 },
    { id: "ses-102", summary: "Reviewed Harbor export failures", project: "harbor", agent_id: "desk-agent", user: "u-owner", started_at: hoursAgo(now, 26), last_activity_at: hoursAgo(now, 25), message_count: 8 },
    { id: "ses-103", summary: "Weekly rollup of research interviews", project: "orchard", agent_id: "research-agent", user: "u-owner", rollup: "week", started_at: hoursAgo(now, 50), last_activity_at: hoursAgo(now, 49), message_count: 22 },
    { id: "ses-104", summary: "Harbor cut-over rehearsal", project: "harbor", agent_id: "ops-agent", user: "u-jon", started_at: hoursAgo(now, 74), last_activity_at: hoursAgo(now, 73), message_count: 0 },
    { id: "ses-105", summary: "Budget questions for the quarter", project: "", agent_id: "desk-agent", user: "u-mara", started_at: hoursAgo(now, 98), last_activity_at: hoursAgo(now, 97), message_count: 5 },
  ];
}

/** The vault file a project's sessions talk about. */
const SESSION_FILES: Record<string, string> = {
  atlas: "projects/atlas/launch-plan.md",
  harbor: "projects/harbor/migration-notes.md",
  orchard: "projects/orchard/research-plan.md",
};

export function sessionMessages(session: WorkSession): Array<{ role: string; text: string; ts: string }> {
  return [
    { role: "user", text: `Let's continue: ${session.summary.toLowerCase()}.`, ts: session.started_at },
    {
      role: "assistant",
      text: `Picked up from your notes on ${session.project || "the workspace"}.\nI listed the open items and the files they come from${SESSION_FILES[session.project] ? `: ${SESSION_FILES[session.project]} (see nextsteps)` : ""}.`,
      ts: session.last_activity_at,
    },
  ];
}

export interface Meeting {
  id: string;
  title: string;
  status: string;
  date: string;
  time: string;
  duration_min: number;
  enhanced: boolean;
  template: string;
  attendees: string[];
  /** The attendees as one line, as list views show them. */
  who: string;
  project_id: string;
}

export function meetings(now: number): Meeting[] {
  const at = (hours: number) => new Date(now + hours * 3600_000);
  const hhmm = (d: Date) => d.toISOString().slice(11, 16);
  const seeds: Array<[string, string, number, number, boolean, string, string[], string]> = [
    ["mtg-201", "Atlas launch stand-up", 2, 15, false, "standup", ["Mara", "Jon", "Owner"], "atlas"],
    ["mtg-202", "Harbor cut-over review", 27.5, 45, false, "review", ["Jon", "Owner"], "harbor"],
    ["mtg-203", "Orchard interview debrief", -21.25, 50, true, "interview", ["Ines", "Owner"], "orchard"],
  ];
  return seeds.map(([id, title, hours, duration, enhanced, template, attendees, project]) => ({
    id, title, status: hours > 0 ? "scheduled" : "done", date: at(hours).toISOString(), time: hhmm(at(hours)), duration_min: duration,
    enhanced, template, attendees, who: attendees.join(", "), project_id: project,
  }));
}

export interface ModelEntry {
  id: string;
  name: string;
  provider: string;
  default: boolean;
  note: string;
  context: string;
}

export const MODELS: ModelEntry[] = [
  { id: "vault-agent-4o", name: "gpt-4o", provider: "openai", default: true, note: "Best for vault questions", context: "128K" },
  { id: "long-reader", name: "gemini-1.5-pro", provider: "google-gemini", default: false, note: "Very long documents", context: "1M" },
  { id: "local-llama", name: "llama3-70b", provider: "ollama", default: false, note: "Self-hosted", context: "64K" },
  { id: "quelvo-handler", name: "Quelvo Handler", provider: "quelvo", default: false, note: "Runs on this device", context: "32K" },
];

export function modelLabel(id: string | undefined): string {
  const model = MODELS.find((m) => m.id === id) ?? MODELS.find((m) => m.default)!;
  return model.name;
}
