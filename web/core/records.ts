/**
 * Server records read by several views. Keys are the server's snake_case keys, as sent.
 */

export interface Organization {
  id: string;
  name: string;
  has_pod: boolean;
}

/** Reply of "/api/mobile/me"; other keys of the reply are not used. */
export interface MeReply {
  orgs?: Organization[];
  active_org?: string;
}

/** A project as the server sends it; `id`, `name` and `count` are filled by the client where the server left them out. */
export interface Project {
  id: string;
  name: string;
  title?: string;
  slug?: string;
  count?: number;
  next_steps?: number;
  files?: number;
  [key: string]: unknown;
}

export interface WorkSession {
  id: string;
  summary?: string;
  project?: string;
  agent_id?: string;
  user?: string;
  rollup?: unknown;
  started_at?: string;
  last_activity_at?: string;
  message_count?: number;
}

export interface Meeting {
  id: string;
  title?: string;
  /** "live" while a capture is open on the service; anything else is a finished meeting. */
  status?: string;
  date?: string;
  duration_min?: number;
  enhanced?: boolean;
  template?: string;
  attendees?: string[];
  project_id?: string;
}

export interface NextStepItem {
  /** Vault path of the file that holds the item. */
  source: string;
  line?: number;
  text: string;
  checked: boolean;
  project?: string;
  scope?: string;
}

export interface NextStepGroup {
  label: string;
  items: NextStepItem[];
}

export interface NextStepsReply {
  groups: NextStepGroup[];
  truncated?: boolean;
  count?: number;
}

export type RiskSeverity = "critical" | "high" | "medium" | "low";

export interface Risk {
  id: string;
  title: string;
  severity: RiskSeverity | string;
  status?: string;
  project?: string;
  owner?: string;
  description?: string;
  mitigation?: string;
  contingency?: string;
  trigger?: string;
  source?: string;
  acked?: boolean;
}
