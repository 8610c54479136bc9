import { signal } from "@preact/signals";
import { readStoredJson, writeStored } from "./storage";

export type RiskClass = "read" | "write" | "external" | "destructive";

export interface ToolRisk {
  verb: string;
  risk: RiskClass;
  /** Calls need no approval card. */
  silent: boolean;
  reversible: boolean;
}

export const ToolRiskTable: Readonly<Record<string, ToolRisk>> = {
  search_vault: { verb: "search your vault", risk: "read", silent: true, reversible: true },
  read_vault_file: { verb: "read a vault file", risk: "read", silent: true, reversible: true },
  list_vault_dir: { verb: "list a vault folder", risk: "read", silent: true, reversible: true },
  write_vault_file: { verb: "write to your vault", risk: "write", silent: false, reversible: true },
  delete_vault_file: { verb: "delete a vault file", risk: "destructive", silent: false, reversible: false },
};

const unknownToolRisk: ToolRisk = { verb: "run an action", risk: "external", silent: false, reversible: false };

export function toolRisk(tool: string): ToolRisk {
  const row = Object.prototype.hasOwnProperty.call(ToolRiskTable, tool) ? ToolRiskTable[tool] : undefined;
  return row ? { ...row } : { ...unknownToolRisk, verb: "run " + tool };
}

const riskLabels: Record<RiskClass, string> = {
  read: "Read-only",
  write: "Writes data",
  external: "External action",
  destructive: "Destructive",
};

export function riskClassLabel(risk: RiskClass): string {
  return riskLabels[risk];
}

const allowKey = "quelvo.desk.ask.allow";
const pendingKey = "quelvo.desk.ask.pending";

function readAllowList(): ReadonlySet<string> {
  const stored = readStoredJson(allowKey);
  return new Set(Array.isArray(stored) ? stored.filter((t): t is string => typeof t === "string") : []);
}

/** Tools the user always allows: their calls add no approval card. */
export const alwaysAllowedTools = signal<ReadonlySet<string>>(readAllowList());

export function isAlwaysAllowed(tool: string): boolean {
  return alwaysAllowedTools.value.has(tool);
}

export function setAlwaysAllow(tool: string, allow: boolean): void {
  const next = new Set(alwaysAllowedTools.value);
  if (allow) next.add(tool);
  else next.delete(tool);
  alwaysAllowedTools.value = next;
  writeStored(allowKey, JSON.stringify([...next]));
}

export function runsSilently(tool: string): boolean {
  return toolRisk(tool).silent || isAlwaysAllowed(tool);
}

/** A tool call awaiting the user's attention. Informational: answering it sends nothing. */
export interface PendingApproval {
  id: string;
  tool: string;
  summary: string;
  detail: unknown;
  chatId?: string;
  createdAt: number;
}

/** Older entries are dropped beyond this many, so the stored list cannot grow without end. */
export const maxPendingApprovals = 100;
/** Longest detail kept, as JSON text; tool arguments can hold whole files. */
export const maxStoredDetailChars = 2000;

/** Keeps small details as they are and replaces a large one by its shortened JSON text. */
export function boundedDetail(detail: unknown): unknown {
  if (detail === undefined) return undefined;
  let text: string | undefined;
  try {
    text = JSON.stringify(detail);
  } catch {
    return undefined;
  }
  if (text === undefined || text.length <= maxStoredDetailChars) return detail;
  return text.slice(0, maxStoredDetailChars - 1) + "…";
}

function isPendingApproval(value: unknown): value is PendingApproval {
  const v = value as PendingApproval | null;
  return typeof v === "object" && v !== null && typeof v.id === "string" && typeof v.tool === "string";
}

function readPending(): PendingApproval[] {
  const stored = readStoredJson(pendingKey);
  if (!Array.isArray(stored)) return [];
  return stored
    .filter(isPendingApproval)
    .map((p) => ({ ...p, summary: typeof p.summary === "string" ? p.summary : "" }))
    .slice(-maxPendingApprovals);
}

export const pendingApprovals = signal<readonly PendingApproval[]>(readPending());

function storePending(list: readonly PendingApproval[]): void {
  pendingApprovals.value = list;
  writeStored(pendingKey, JSON.stringify(list));
}

export function addPendingApproval(entry: PendingApproval): void {
  const bounded = { ...entry, detail: boundedDetail(entry.detail) };
  storePending([...pendingApprovals.value, bounded].slice(-maxPendingApprovals));
}

export function removePendingApproval(id: string): void {
  storePending(pendingApprovals.value.filter((p) => p.id !== id));
}
