/**
 * The list file: a front matter naming the list and declaring typed columns, an optional
 * free text, a Markdown pipe table with the rows, and any text that follows the table.
 * `parseListFile` and `serializeListFile` are each other's inverse for every document the
 * editor can produce: serialising what was parsed writes the same file again.
 */

export const ColumnTypes = ["text", "number", "money", "date", "checkbox", "select", "url"] as const;
export type ColumnType = (typeof ColumnTypes)[number];

export const ColumnTypeLabels: Record<ColumnType, string> = {
  text: "Text",
  number: "Number",
  money: "Money",
  date: "Date",
  checkbox: "Checkbox",
  select: "Select",
  url: "URL",
};

export interface ListColumn {
  name: string;
  type: ColumnType;
  options?: string[];
}

export interface ListDocument {
  title: string;
  columns: ListColumn[];
  /** One cell text per column, by position. */
  rows: string[][];
  /** Free text between the front matter and the table. */
  body: string;
  /** Free text after the table, written back after it. */
  tail?: string;
}

const FRONT_MATTER = /^---\n([\s\S]*?)\n---\n?/;
const TITLE_LINE = /^\s*list:\s*(.+?)\s*$/;
const COLUMN_LINE = /-\s*\{\s*name:\s*([^,}]+?)\s*,\s*type:\s*([^,}]+?)\s*(?:,\s*options:\s*([^}]*?)\s*)?\}/;
const SEPARATOR_CELL = /^:?-{1,}:?$/;

/** A column name or option as the column line can hold it: no braces, bars or commas. */
export function cleanColumnName(text: string): string {
  return text.replace(/[{}|,]/g, " ").replace(/\s+/g, " ").trim();
}

export function normalizeColumnType(text: string): ColumnType {
  const type = text.trim().toLowerCase();
  return (ColumnTypes as readonly string[]).includes(type) ? (type as ColumnType) : "text";
}

/** One cell on one table line: backslashes doubled, bars escaped, line breaks as one space. */
export function escapeCell(text: string): string {
  return text.replace(/\\/g, "\\\\").replace(/\|/g, "\\|").replace(/(?:\r?\n|\r)+/g, " ").trim();
}

/** The cells of a table line; "\\" and "\|" stand for a backslash and a bar. */
export function splitTableRow(line: string): string[] {
  let text = line.trim();
  if (text.startsWith("|")) text = text.slice(1);
  // Without backslashes every bar separates cells: the common line takes the quick way.
  if (!text.includes("\\")) {
    if (text.endsWith("|")) text = text.slice(0, -1);
    return text.split("|").map((cell) => cell.trim());
  }
  // A final bar closes the row unless it is escaped (preceded by an odd run of backslashes).
  if (text.endsWith("|")) {
    let slashes = 0;
    for (let i = text.length - 2; i >= 0 && text[i] === "\\"; i--) slashes++;
    if (slashes % 2 === 0) text = text.slice(0, -1);
  }
  const cells: string[] = [];
  let cell = "";
  for (let i = 0; i < text.length; i++) {
    const ch = text[i]!;
    const next = text[i + 1];
    if (ch === "\\" && (next === "\\" || next === "|")) {
      cell += next;
      i++;
    } else if (ch === "|") {
      cells.push(cell.trim());
      cell = "";
    } else {
      cell += ch;
    }
  }
  cells.push(cell.trim());
  return cells;
}

function isSeparatorLine(line: string): boolean {
  if (!line.trim().startsWith("|")) return false;
  return splitTableRow(line).every((cell) => SEPARATOR_CELL.test(cell.replace(/\s+/g, "")));
}

const isTableLine = (line: string) => line.trim().startsWith("|");

/** Whether a character code is one `String.prototype.trim` removes. */
function isTrimmed(code: number): boolean {
  return code === 32 || (code >= 9 && code <= 13) || (code > 127 && String.fromCharCode(code).trim() === "");
}

/**
 * The cells of a table line, exactly `width` of them (extra cells dropped, missing ones ""), or
 * null when the line is not a table line. A line without backslashes is cut at its bars in one
 * pass over the line, making no string but the cells; others go through `splitTableRow`.
 */
function tableCells(line: string, width: number): string[] | null {
  let from = 0;
  let to = line.length;
  while (from < to && isTrimmed(line.charCodeAt(from))) from++;
  if (line.charCodeAt(from) !== 124 /* | */) return null;
  let cells: string[];
  if (line.indexOf("\\", from) >= 0) {
    cells = splitTableRow(line);
  } else {
    while (to > from && isTrimmed(line.charCodeAt(to - 1))) to--;
    // The leading bar opens the row; a trailing one closes it (a lone "|" is both).
    let start = from + 1;
    const end = to - 1 > from && line.charCodeAt(to - 1) === 124 ? to - 1 : to;
    cells = [];
    for (;;) {
      const bar = line.indexOf("|", start);
      const stop = bar < 0 || bar > end ? end : bar;
      cells.push(line.slice(start, stop).trim());
      if (stop === end || cells.length === width) break;
      start = stop + 1;
    }
  }
  if (cells.length > width) cells.length = width;
  while (cells.length < width) cells.push("");
  return cells;
}

function parseFrontMatter(text: string, title: string): { title: string; columns: ListColumn[] } {
  const columns: ListColumn[] = [];
  for (const line of text.split("\n")) {
    const titled = TITLE_LINE.exec(line);
    if (titled) {
      title = titled[1]!.trim();
      continue;
    }
    const column = COLUMN_LINE.exec(line);
    if (!column) continue;
    const parsed: ListColumn = { name: cleanColumnName(column[1]!), type: normalizeColumnType(column[2]!) };
    if (column[3] !== undefined) {
      const options = column[3].split("|").map((o) => o.trim()).filter((o) => o !== "");
      if (options.length > 0) parsed.options = options;
    }
    columns.push(parsed);
  }
  return { title, columns };
}

const trimBody = (lines: string[]) => lines.join("\n").replace(/\n+$/, "").trim();

export function parseListFile(input: string, fallbackTitle: string): ListDocument {
  const text = input.replace(/\r\n?/g, "\n");
  let rest = text;
  let title = fallbackTitle;
  let columns: ListColumn[] = [];
  const front = text.startsWith("---\n") ? FRONT_MATTER.exec(text) : null;
  if (front) {
    ({ title, columns } = parseFrontMatter(front[1]!, title));
    rest = text.slice(front[0].length);
  }
  const lines = rest.split("\n");
  let start = -1;
  for (let i = 0; i + 1 < lines.length; i++) {
    if (isTableLine(lines[i]!) && isSeparatorLine(lines[i + 1]!)) {
      start = i;
      break;
    }
  }
  if (start < 0) return { title, columns, rows: [], body: trimBody(lines) };

  if (columns.length === 0) {
    columns = splitTableRow(lines[start]!).map((cell) => ({ name: cleanColumnName(cell) || "Column", type: "text" as const }));
  }
  const rows: string[][] = [];
  const after: string[] = [];
  const width = columns.length;
  for (let i = start + 2; i < lines.length; i++) {
    const line = lines[i]!;
    const cells = tableCells(line, width);
    if (cells) rows.push(cells);
    else after.push(line);
  }
  const doc: ListDocument = { title, columns, rows, body: trimBody(lines.slice(0, start)) };
  const tail = trimBody(after);
  if (tail !== "") doc.tail = tail;
  return doc;
}

function tableLine(cells: readonly string[]): string {
  return `| ${cells.map(escapeCell).join(" | ")} |`;
}

function columnLine(column: ListColumn): string {
  const kept = column.type === "select" ? (column.options ?? []).map(cleanColumnName).filter((o) => o !== "") : [];
  const options = kept.length > 0 ? `, options: ${kept.join("|")}` : "";
  return `  - {name: ${cleanColumnName(column.name)}, type: ${column.type}${options}}`;
}

export function serializeListFile(doc: ListDocument): string {
  const lines = ["---", `list: ${doc.title}`, "columns:", ...doc.columns.map(columnLine), "---"];
  if (doc.body !== "") lines.push(doc.body, "");
  lines.push(tableLine(doc.columns.map((c) => c.name || "Column")));
  lines.push(`| ${doc.columns.map(() => "---").join(" | ")} |`);
  for (const row of doc.rows) lines.push(tableLine(doc.columns.map((_, c) => row[c] ?? "")));
  if (doc.tail) lines.push("", doc.tail);
  return `${lines.join("\n")}\n`;
}

/** The file name of a list: lower-case words joined by "-", "list" when nothing is left. */
export function listSlug(title: string): string {
  return title.toLowerCase().replace(/[^a-z0-9]+/g, "-").replace(/^-+|-+$/g, "") || "list";
}

export const LIST_ID = /^[a-z0-9]+(-[a-z0-9]+)*$/;

export function listPath(slug: string): string {
  return `lists/${slug}.md`;
}

/** "lists/q3_budget-plan.md" → "Q3 Budget Plan". */
export function titleFromPath(path: string): string {
  const name = path.slice(path.lastIndexOf("/") + 1).replace(/\.md$/, "");
  return name.replace(/[-_]+/g, " ").replace(/\b\w/g, (ch) => ch.toUpperCase());
}

/** A new list: an "Item" text column and a "Done" check box, no rows. */
export function newListDocument(title: string): ListDocument {
  return { title, columns: [{ name: "Item", type: "text" }, { name: "Done", type: "checkbox" }], rows: [], body: "" };
}
