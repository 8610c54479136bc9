// Next steps are the checklist lines of the vault's Markdown files, grouped by file.
import type { VaultStore } from "../vault/vaultStore";

export interface NextStepItem {
  source: string;
  line: number;
  text: string;
  checked: boolean;
  project: string;
  scope: string;
  /** "today", "tomorrow" or a date, when the item's text says "due …". */
  due?: string;
}

export interface NextStepGroup {
  label: string;
  items: NextStepItem[];
}

const CHECKLIST = /^\s*[-*]\s+\[([ xX])\]\s+(.*\S)\s*$/;
const DUE = /\bdue\s+(today|tomorrow|\d{4}-\d{2}-\d{2})\b/i;

/** The project a file belongs to: front matter "project:", else the folder under "projects/". */
export function projectOf(path: string, text: string): string {
  const front = /^---\n([\s\S]*?)\n---/.exec(text);
  const declared = front ? /^project:\s*(.+)$/m.exec(front[1]!) : null;
  if (declared) return declared[1]!.trim();
  const folder = /^projects\/([^/]+)\//.exec(path);
  return folder ? folder[1]! : "";
}

export function extractChecklist(path: string, text: string): NextStepItem[] {
  const project = projectOf(path, text);
  const items: NextStepItem[] = [];
  text.split("\n").forEach((line, index) => {
    const m = CHECKLIST.exec(line);
    if (!m) return;
    const due = DUE.exec(m[2]!)?.[1]?.toLowerCase();
    items.push({ source: path, line: index + 1, text: m[2]!, checked: m[1] !== " ", project, scope: "user", ...(due ? { due } : {}) });
  });
  return items;
}

export function collectNextSteps(vault: VaultStore): { groups: NextStepGroup[]; count: number; truncated: boolean } {
  const groups: NextStepGroup[] = [];
  for (const path of vault.allFiles()) {
    // Planner pages and typed lists have views of their own, and AI-drafted meeting notes only
    // propose items until they are committed: their check boxes are not next steps.
    if (!path.toLowerCase().endsWith(".md") || /^(lists|planner|meetings)\//.test(path)) continue;
    const bytes = vault.read(path);
    if (!bytes.ok) continue;
    const items = extractChecklist(path, bytes.value.toString("utf8"));
    if (items.length > 0) groups.push({ label: path, items });
  }
  const count = groups.reduce((n, g) => n + g.items.filter((i) => !i.checked).length, 0);
  return { groups, count, truncated: false };
}

/** Ticks or unticks one checklist line; null when that line is not a checklist item. */
export function setChecklistLine(text: string, line: number, checked: boolean): string | null {
  const lines = text.split("\n");
  const current = lines[line - 1];
  if (current === undefined || !CHECKLIST.test(current)) return null;
  lines[line - 1] = current.replace(/\[([ xX])\]/, checked ? "[x]" : "[ ]");
  return lines.join("\n");
}
