/**
 * Pure edits of a list document and the grid's derived views: the shown rows (filter and
 * sort), the sort cycle, the totals row and moving the active cell. Every edit returns a
 * new document and leaves the old one untouched.
 */
import { compareCells, formatMoney, formatNumber, isNumericType, leadingNumber, sortKey } from "./listCells";
import { cleanColumnName, type ColumnType, type ListColumn, type ListDocument } from "./listFile";
import { rovingIndex } from "../../shell/kit/rovingFocus";

export const DEFAULT_COLUMN_WIDTH = 170;
export const MIN_COLUMN_WIDTH = 70;
/** How far one arrow key on a column's resize handle widens or narrows it. */
export const COLUMN_WIDTH_STEP = 10;

/** The modifier keys held with a key press. */
export interface HeldKeys {
  altKey: boolean;
  shiftKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
}

export interface ListSort {
  column: number;
  direction: 1 | -1;
}

export function setCell(doc: ListDocument, row: number, column: number, text: string): ListDocument {
  const current = doc.rows[row];
  if (!current || column < 0 || column >= doc.columns.length || (current[column] ?? "") === text) return doc;
  const rows = doc.rows.slice();
  const changed = doc.columns.map((_, c) => current[c] ?? "");
  changed[column] = text;
  rows[row] = changed;
  return { ...doc, rows };
}

export function addRow(doc: ListDocument): ListDocument {
  return { ...doc, rows: [...doc.rows, doc.columns.map(() => "")] };
}

export function addColumn(doc: ListDocument, column: ListColumn): ListDocument {
  return { ...doc, columns: [...doc.columns, column], rows: doc.rows.map((row) => [...row, ""]) };
}

/** Name, type and options replaced; the cells are kept as they are. */
export function editColumn(doc: ListDocument, index: number, column: ListColumn): ListDocument {
  if (index < 0 || index >= doc.columns.length) return doc;
  return { ...doc, columns: doc.columns.map((c, i) => (i === index ? column : c)) };
}

export function deleteColumn(doc: ListDocument, index: number): ListDocument {
  if (doc.columns.length <= 1 || index < 0 || index >= doc.columns.length) return doc;
  return {
    ...doc,
    columns: doc.columns.filter((_, i) => i !== index),
    rows: doc.rows.map((row) => row.filter((_, i) => i !== index)),
  };
}

/** The item at `from` taken out and inserted at `to`. */
export function moveItem<T>(items: readonly T[], from: number, to: number): T[] {
  const out = items.slice();
  if (from < 0 || from >= out.length || to < 0 || to >= out.length || from === to) return out;
  const [item] = out.splice(from, 1);
  out.splice(to, 0, item!);
  return out;
}

export function moveColumn(doc: ListDocument, from: number, to: number): ListDocument {
  return {
    ...doc,
    columns: moveItem(doc.columns, from, to),
    rows: doc.rows.map((row) => moveItem(doc.columns.map((_, c) => row[c] ?? ""), from, to)),
  };
}

/** Ascending, then descending, then the file order. */
export function nextSort(sort: ListSort | null, column: number): ListSort | null {
  if (!sort || sort.column !== column) return { column, direction: 1 };
  return sort.direction === 1 ? { column, direction: -1 } : null;
}

/** Document indices of the rows shown: those containing the filter text (any case), stably sorted. */
export function shownRows(doc: ListDocument, filter: string, sort: ListSort | null): number[] {
  const needle = filter.trim().toLowerCase();
  let indices = doc.rows.map((_, i) => i);
  if (needle !== "") indices = indices.filter((i) => doc.rows[i]!.some((cell) => cell.toLowerCase().includes(needle)));
  const column = sort ? doc.columns[sort.column] : undefined;
  if (!sort || !column) return indices;
  const cell = (i: number) => doc.rows[i]![sort.column] ?? "";
  const keyOf = sortKey(column.type);
  if (keyOf) {
    // Numbers and dates are read once per row rather than once per comparison.
    const keys = new Float64Array(doc.rows.length);
    for (const i of indices) keys[i] = keyOf(cell(i));
    indices.sort((a, b) => (keys[a]! === keys[b]! ? 0 : keys[a]! < keys[b]! ? -sort.direction : sort.direction) || a - b);
  } else {
    indices.sort((a, b) => compareCells(cell(a), cell(b), column.type) * sort.direction || a - b);
  }
  return indices;
}

/** The footer under the rows, or null when no column is a number or an amount. */
export function totalsRow(doc: ListDocument): string[] | null {
  if (!doc.columns.some((c) => isNumericType(c.type))) return null;
  const labelAt = Math.max(0, doc.columns.findIndex((c) => !isNumericType(c.type)));
  return doc.columns.map((column, c) => {
    if (c === labelAt) return "Total";
    if (!isNumericType(column.type)) return "";
    let sum = 0;
    for (const row of doc.rows) {
      const value = leadingNumber(row[c] ?? "");
      if (Number.isFinite(value)) sum += value;
    }
    return column.type === "money" ? formatMoney(String(sum)) : formatNumber(String(sum));
  });
}

export interface DialogInput {
  name: string;
  type: ColumnType;
  options: string;
}

/** The column a dialog describes; option texts are cleaned the way names are, so none can break the column line. */
export function columnFromDialog(input: DialogInput): ListColumn {
  const column: ListColumn = { name: cleanColumnName(input.name) || "Column", type: input.type };
  if (input.type === "select") {
    const options = input.options.split(",").map(cleanColumnName).filter((o) => o !== "");
    if (options.length > 0) column.options = options;
  }
  return column;
}

export interface CellAddress {
  row: number;
  column: number;
}

/** The target of a move, kept inside the shown rows and the columns. */
export function clampCell(target: CellAddress, rowCount: number, columnCount: number): CellAddress | null {
  if (rowCount <= 0 || columnCount <= 0) return null;
  return {
    row: Math.min(rowCount - 1, Math.max(0, target.row)),
    column: Math.min(columnCount - 1, Math.max(0, target.column)),
  };
}

export function resizedWidth(startWidth: number, movement: number): number {
  return Math.max(MIN_COLUMN_WIDTH, Math.round(startWidth + movement));
}

/**
 * Alt+Shift+ArrowLeft/Right on a focused column header moves the column one place (Home and
 * End to the first or last place): its new position, or null when the key moves nothing.
 */
export function keyedColumnMove(key: string, held: HeldKeys, column: number, count: number): number | null {
  if (!held.altKey || !held.shiftKey || held.ctrlKey || held.metaKey) return null;
  const to = rovingIndex(key, column, count, { orientation: "horizontal", wrap: false });
  return to === null || to === column ? null : to;
}

/** ArrowLeft/Right on a focused resize handle: the column's new width, or null for any other key. */
export function keyedColumnWidth(key: string, held: HeldKeys, width: number): number | null {
  if (held.altKey || held.shiftKey || held.ctrlKey || held.metaKey) return null;
  const step = key === "ArrowLeft" ? -COLUMN_WIDTH_STEP : key === "ArrowRight" ? COLUMN_WIDTH_STEP : 0;
  return step === 0 ? null : resizedWidth(width, step);
}
