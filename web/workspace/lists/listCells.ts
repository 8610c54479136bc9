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
  // A scan rather than a pattern: totals and sorting read every row's cell.
  const length = text.length;
  let i = 0;
  while (i < length && isSpace(text.charCodeAt(i))) i++;
  const start = i;
  const sign = text.charCodeAt(i);
  if (sign === 43 /* + */ || sign === 45 /* - */) i++;
  const intStart = i;
  while (i < length && isDigit(text.charCodeAt(i))) i++;
  let digits = i - intStart;
  if (text.charCodeAt(i) === 46 /* . */) {
    const fracStart = ++i;
    while (i < length && isDigit(text.charCodeAt(i))) i++;
    if (digits === 0 && i === fracStart) return Number.NaN;
    digits += i - fracStart;
  }
  if (digits === 0) return Number.NaN;
  const e = text.charCodeAt(i);
  if (e === 101 /* e */ || e === 69 /* E */) {
    let j = i + 1;
    const expSign = text.charCodeAt(j);
    if (expSign === 43 || expSign === 45) j++;
    const expStart = j;
    while (j < length && isDigit(text.charCodeAt(j))) j++;
    if (j > expStart) i = j;
  }
  return Number(text.slice(start, i));
}

const isDigit = (code: number) => code >= 48 && code <= 57;

/** What `\s` matches. */
function isSpace(code: number): boolean {
  return code === 32 || (code >= 9 && code <= 13) || (code > 127 && /\s/.test(String.fromCharCode(code)));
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

/**
 * What a date field holds for a stored text: the text when it is a real calendar date written
 * YYYY-MM-DD, else "" (a date field cannot show any other text).
 */
export function dateFieldValue(text: string): string {
  const match = /^(\d{4,})-(\d{2})-(\d{2})$/.exec(text);
  if (!match) return "";
  const year = Number(match[1]);
  const month = Number(match[2]);
  const day = Number(match[3]);
  if (year < 1 || month < 1 || month > 12 || day < 1) return "";
  const leap = (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
  const days = month === 2 ? (leap ? 29 : 28) : [4, 6, 9, 11].includes(month) ? 30 : 31;
  return day <= days ? text : "";
}

const dayFormat = new Intl.DateTimeFormat(undefined, { year: "numeric", month: "2-digit", day: "2-digit", timeZone: "UTC" });

/** A date field's value as the field draws it in the reader's locale ("03/15/2026"); "" for no date. */
export function formatDateField(value: string): string {
  const match = /^(\d{4,})-(\d{2})-(\d{2})$/.exec(value);
  if (!match) return "";
  const date = new Date(0);
  date.setUTCFullYear(Number(match[1]), Number(match[2]) - 1, Number(match[3]));
  return Number.isNaN(date.getTime()) ? "" : dayFormat.format(date);
}

export const isNumericType = (type: ColumnType) => type === "number" || type === "money";

/**
 * Whether leaving a cell commits its field. A date field cannot show a stored text that is
 * not a date (it shows ""), so it commits only once the person changed its value.
 */
export function dateFieldCommits(type: ColumnType, fieldChanged: boolean): boolean {
  return type !== "date" || fieldChanged;
}
