/**
 * Vault paths created from this browser, newest first, so views can mark them "new".
 * Persisted under "quelvo.created-files"; storage failures leave the list working in memory.
 */
import { signal } from "@preact/signals";
import { readStored, writeStored } from "../core/browserStorage";

export const CREATED_FILES_KEY = "quelvo.created-files";
export const CREATED_FILES_LIMIT = 200;

/** The stored list: anything but a JSON array gives an empty list; non-text entries are dropped. */
export function parseCreatedFiles(stored: string | null): string[] {
  if (stored === null) return [];
  let value: unknown;
  try {
    value = JSON.parse(stored);
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  return value.filter((entry): entry is string => typeof entry === "string").slice(0, CREATED_FILES_LIMIT);
}

export const createdFiles = signal<string[]>(parseCreatedFiles(readStored(CREATED_FILES_KEY)));

function withoutLeadingSlashes(path: string): string {
  return path.replace(/^\/+/, "");
}

/** The list with `path` moved (or added) to the front, at most 200 entries. */
export function withCreated(list: readonly string[], path: string): string[] {
  return [path, ...list.filter((entry) => entry !== path)].slice(0, CREATED_FILES_LIMIT);
}

export function rememberCreatedFile(path: string): void {
  const clean = withoutLeadingSlashes(path);
  if (clean === "") return;
  const next = withCreated(createdFiles.peek(), clean);
  createdFiles.value = next;
  writeStored(CREATED_FILES_KEY, JSON.stringify(next));
}

export function isCreatedFile(path: string): boolean {
  return createdFiles.value.includes(withoutLeadingSlashes(path));
}
