/**
 * Reading fields of server replies whose shape varies. Every value is turned into
 * text before it is tested or shown, so an odd reply can never crash a view or
 * put anything but plain text on screen.
 */

export type ServerRecord = Record<string, unknown>;

export function isRecord(value: unknown): value is ServerRecord {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** The value as a list; anything that is not an array counts as empty. */
export function listOf(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}

/** Only the records of a list (other entries are skipped). */
export function recordsOf(value: unknown): ServerRecord[] {
  return listOf(value).filter(isRecord);
}

const PersonKeys = ["name", "display_name", "email", "title", "label"];

/**
 * Text of a server value: strings as they are, numbers and booleans written out,
 * lists joined with ", " (people lists), a record by its name-like field;
 * anything else is empty text.
 */
export function textOf(value: unknown): string {
  if (typeof value === "string") return value;
  if (typeof value === "number") return Number.isFinite(value) ? String(value) : "";
  if (typeof value === "boolean" || typeof value === "bigint") return String(value);
  if (Array.isArray(value)) return value.map(textOf).filter((t) => t !== "").join(", ");
  if (isRecord(value)) return firstField(value, PersonKeys);
  return "";
}

/** Text of the first key whose value gives non-empty text; else empty text. */
export function firstField(record: unknown, keys: readonly string[]): string {
  if (!isRecord(record)) return "";
  for (const key of keys) {
    const text = textOf(record[key]);
    if (text !== "") return text;
  }
  return "";
}

/** True only for `true` or the text "true" in the first of the keys that is present. */
export function firstFlag(record: ServerRecord, keys: readonly string[]): boolean {
  for (const key of keys) {
    const value = record[key];
    if (value !== undefined && value !== null) return value === true || value === "true";
  }
  return false;
}

/** A count as a number: finite numbers and numeric texts; anything else is undefined. */
export function countOf(value: unknown): number | undefined {
  if (typeof value === "number") return Number.isFinite(value) ? value : undefined;
  if (typeof value === "string" && value.trim() !== "") {
    const n = Number(value);
    return Number.isFinite(n) ? n : undefined;
  }
  return undefined;
}
