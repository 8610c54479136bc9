/**
 * EndpointTable: the service's paths under "/api/mobile/".
 *
 * Entries with parameters are functions; every parameter is URI-component encoded, and an
 * optional parameter that is absent or empty is left out with its query part (except in
 * `meetingsBrief`, which always sends all three values).
 */

const enc = encodeURIComponent;

/** "<name>=<value>" behind `separator` when the value is given and not empty, else nothing. */
function optionalParam(separator: "?" | "&", name: string, value: string | undefined | null): string {
  return value ? `${separator}${name}=${enc(value)}` : "";
}

export const EndpointTable = {
  me: "/api/mobile/me",
  orgs: "/api/mobile/orgs",
  sessions: "/api/mobile/sessions",
  sessionsScoped: (scope: string, project?: string) =>
    `/api/mobile/sessions?scope=${enc(scope)}${optionalParam("&", "project", project)}`,
  session: (id: string, rollup?: string) => `/api/mobile/sessions/${enc(id)}${optionalParam("?", "rollup", rollup)}`,
  ingestJobs: "/api/mobile/ingest-jobs",
  ingestJobsSSE: "/api/mobile/ingest-jobs/stream",
  audit: "/api/mobile/audit",
  auditSSE: "/api/mobile/audit/stream",
  ingestPhoto: "/api/mobile/ingest/photo",
  ingestDoc: "/api/mobile/ingest/document",
  ingestVoice: "/api/mobile/ingest/voice",
  projects: "/api/mobile/projects",
  defaultProj: "/api/mobile/settings/default-project",
  chat: "/api/mobile/chat",
  llmRegistry: "/api/mobile/llm-registry",
  vaultUpload: "/api/mobile/vault/upload",
  /** Callers add "?prefix=" and usually `orgQuery()`. */
  vaultTree: "/api/mobile/vault/tree",
  /** Callers add "?path=" and, on reads, usually `orgQuery()`. */
  vaultFile: "/api/mobile/vault/file",
  skivRegistry: "/api/mobile/skiv/registry",
  convBatch: "/api/mobile/conv/batch",
  convStats: "/api/mobile/conv/stats",
  convPurge: "/api/mobile/conv/purge",
  capabilities: "/api/mobile/capabilities",
  notes: "/api/mobile/notes",
  chatSessions: "/api/mobile/chat/sessions",
  chatDetail: (id: string, date?: string) => `/api/mobile/chat/${enc(id)}${optionalParam("?", "date", date)}`,
  nextSteps: "/api/mobile/nextsteps",
  risks: "/api/mobile/risks",
  riskPatch: (id: string) => `/api/mobile/risks/${enc(id)}`,
  inkOCR: "/api/mobile/ink/ocr",
  planner: (date: string) => `/api/mobile/planner/${enc(date)}`,
  lists: "/api/mobile/lists",
  meetings: "/api/mobile/meetings",
  meetingsBrief: (title?: string, attendees?: string, projectId?: string) =>
    `/api/mobile/meetings/brief?title=${enc(title ?? "")}&attendees=${enc(attendees ?? "")}&project_id=${enc(projectId ?? "")}`,
  meeting: (id: string) => `/api/mobile/meetings/${enc(id)}`,
  meetingTranscript: (id: string) => `/api/mobile/meetings/${enc(id)}/transcript`,
  meetingNotes: (id: string) => `/api/mobile/meetings/${enc(id)}/notes`,
  meetingStop: (id: string) => `/api/mobile/meetings/${enc(id)}/stop`,
  meetingEnhance: (id: string) => `/api/mobile/meetings/${enc(id)}/enhance`,
  meetingCommitActions: (id: string) => `/api/mobile/meetings/${enc(id)}/commit-actions`,
} as const;

export type EndpointKey = keyof typeof EndpointTable;
