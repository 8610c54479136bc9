/**
 * The text operations of a planner page. A page is Markdown split on "\n" only; its
 * checklist lines are "- [ ] text" (or "[x]"), optionally indented, with "-" or "*".
 * Every operation takes the whole text and returns the whole new text; a line index
 * outside the text leaves it unchanged.
 */

export interface ChecklistItem {
  /** 0-based index of the line in the page text. */
  line: number;
  text: string;
  checked: boolean;
}

const CHECKLIST_LINE = /^(\s*[-*])\s+\[([ xX])\]\s+(.*)$/;
const FIRST_BOX = /\[( |x|X)\]/;

const lines = (text: string): string[] => text.split("\n");
const inRange = (all: readonly string[], index: number): boolean => Number.isInteger(index) && index >= 0 && index < all.length;
const withoutTrailingBreaks = (text: string): string => text.replace(/\n+$/, "");

/** A new page: "# Plan — " (an em dash), the date and a blank line. */
export function plannerTemplate(date: string): string {
  return `# Plan — ${date}\n\n`;
}

export function isChecklistLine(line: string): boolean {
  return CHECKLIST_LINE.test(line);
}

export function parseChecklist(text: string): ChecklistItem[] {
  const items: ChecklistItem[] = [];
  lines(text).forEach((line, index) => {
    const match = CHECKLIST_LINE.exec(line);
    if (match) items.push({ line: index, text: match[3]!, checked: match[2] !== " " });
  });
  return items;
}

/** Rewrites the first box of the line; only that one, even when the line holds more. */
export function setChecklistLine(text: string, line: number, checked: boolean): string {
  const all = lines(text);
  if (!inRange(all, line)) return text;
  all[line] = all[line]!.replace(FIRST_BOX, checked ? "[x]" : "[ ]");
  return all.join("\n");
}

function appendLine(text: string, line: string): string {
  const base = withoutTrailingBreaks(text);
  return `${base}${base === "" ? "" : "\n"}${line}\n`;
}

/** The item as an unchecked line with its white space collapsed, followed by "  (source)" when it has one. */
export function appendChecklistItem(text: string, item: string, source?: string): string {
  const words = item.replace(/\s+/g, " ").trim();
  return appendLine(text, `- [ ] ${words}${source ? `  (${source})` : ""}`);
}

export function appendRawLine(text: string, raw: string): string {
  return appendLine(text, raw.replace(/\s+$/, ""));
}

export function lineAt(text: string, line: number): string {
  const all = lines(text);
  return inRange(all, line) ? all[line]! : "";
}

export function removeLine(text: string, line: number): string {
  const all = lines(text);
  if (!inRange(all, line)) return text;
  all.splice(line, 1);
  return all.join("\n");
}

/** Puts `raw` back as line `line` (clamped to the text), pushing the lines from there down. */
export function insertLine(text: string, line: number, raw: string): string {
  const all = lines(text);
  const at = Math.max(0, Math.min(Math.trunc(line), all.length));
  all.splice(at, 0, raw);
  return all.join("\n");
}

export function swapLines(text: string, a: number, b: number): string {
  const all = lines(text);
  if (!inRange(all, a) || !inRange(all, b)) return text;
  [all[a], all[b]] = [all[b]!, all[a]!];
  return all.join("\n");
}

/** Takes line `from` out and puts it back just before the line that was `to`. */
export function moveLine(text: string, from: number, to: number): string {
  const all = lines(text);
  if (!inRange(all, from)) return text;
  const [moved] = all.splice(from, 1);
  const at = Math.max(0, Math.min(to > from ? to - 1 : to, all.length));
  all.splice(at, 0, moved!);
  return all.join("\n");
}

/** The nearest checklist line above (-1) or below (+1) `line`; -1 when there is none. */
export function nextChecklistLine(text: string, line: number, direction: -1 | 1): number {
  const all = lines(text);
  for (let i = line + direction; i >= 0 && i < all.length; i += direction) {
    if (CHECKLIST_LINE.test(all[i]!)) return i;
  }
  return -1;
}
