/**
 * Typed cells: reading loose numbers, the messages of invalid input, ordering, the totals'
 * formats and which URL cells may be followed as links.
 */
import type { ColumnType, ListColumn } from "./listFile";

/** The number in a typed amount ("$1,234.50" → 1234.5); NaN when there is none. */
export function parseLooseNumber(text: string): number {
  const rest = text.replace(/[^0-9.-]/g, "");
  if (rest === "" || rest === "-" || rest === "." || rest === "-.") return Number.NaN;
  return Number(rest);
}

/** The plain decimal form of a typed number, else the trimmed text as typed. */
export function normalizeNumberText(text: string): string {
  const value = parseLooseNumber(text);
  return Number.isFinite(value) ? String(value) : text.trim();
}

/** The leading number of a stored cell ("12.5 kg" → 12.5); NaN when it does not start with one. */
export function leadingNumber(text: string): number {
  const match = /^\s*[-+]?(?:\d+\.?\d*|\.\d+)(?:e[-+]?\d+)?/i.exec(text);
  return match ? Number(match[0]) : Number.NaN;
}

const SCHEME = /^[a-z][a-z0-9+.-]*:\/\//i;

export function looksLikeUrl(text: string): boolean {
  const candidate = SCHEME.test(text.trim()) ? text.trim() : `https://${text.trim()}`;
  try {
    return new URL(candidate).hostname.includes(".");
  } catch {
    return false;
  }
}

/** The address a URL cell links to: only web addresses (http and https) become links. */
export function cellLinkHref(text: string): string | null {
  const trimmed = text.trim();
  if (!/^https?:\/\//i.test(trimmed)) return null;
  try {
    const url = new URL(trimmed);
    return (url.protocol === "http:" || url.protocol === "https:") && url.hostname.includes(".") ? url.href : null;
  } catch {
    return null;
  }
}

const ISO_DATE = /^\d{4}-\d{2}-\d{2}$/;

export function validateCell(column: Pick<ListColumn, "type">, text: string): string | null {
  if (text.trim() === "") return null;
  switch (column.type) {
    case "number":
      return Number.isFinite(parseLooseNumber(text)) ? null : "Enter a number, like 42";
    case "money":
      return Number.isFinite(parseLooseNumber(text)) ? null : "Enter an amount, like 12.50";
    case "date":
      return ISO_DATE.test(text.trim()) || !Number.isNaN(Date.parse(text)) ? null : "Pick a date, or type it as 2026-07-06";
    case "url":
      return looksLikeUrl(text) ? null : "Enter the full web address, like https://example.com";
    default:
      return null;
  }
}

const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });

function orderedNumber(value: number): number {
  return Number.isNaN(value) ? Number.NEGATIVE_INFINITY : value;
}

function difference(a: number, b: number): number {
  if (a === b) return 0;
  return a < b ? -1 : 1;
}

/** The number a number, amount or date cell sorts by (minus infinity when it does not read); null for the other types. */
export function sortKey(type: ColumnType): ((text: string) => number) | null {
  if (type === "number" || type === "money") return (text) => orderedNumber(leadingNumber(text));
  if (type === "date") return (text) => orderedNumber(Date.parse(text));
  return null;
}

/** Cells that do not read as a number or date sort before every one that does. */
export function compareCells(a: string, b: string, type: ColumnType): number {
  const key = sortKey(type);
  return key ? difference(key(a), key(b)) : collator.compare(a, b);
}

const money = new Intl.NumberFormat("en-US", { style: "currency", currency: "USD", minimumFractionDigits: 2, maximumFractionDigits: 2 });
const plain = new Intl.NumberFormat("en-US", { maximumFractionDigits: 4 });

export function formatMoney(text: string): string {
  const value = leadingNumber(text);
  return Number.isFinite(value) ? money.format(value) : "";
}

export function formatNumber(text: string): string {
  const value = leadingNumber(text);
  return Number.isFinite(value) ? plain.format(value) : "";
}

export const isNumericType = (type: ColumnType) => type === "number" || type === "money";

/**
 * Whether leaving a cell commits its field. A date field cannot show a stored text that is
 * not a date (it shows ""), so it commits only once the person changed its value.
 */
export function dateFieldCommits(type: ColumnType, fieldChanged: boolean): boolean {
  return type !== "date" || fieldChanged;
}
