/**
 * Kept writes: the latest text a person wrote to a target, kept in the page's local storage
 * as it changes (editors keep it in the task after the frame that shows the change, and at
 * once when the page hides), so a reload, a close or a crash a moment later still has it. A kept write is dropped only when the service has accepted exactly that text; on
 * the next open an editor finds it and sends it again.
 *
 * Keys are "quelvo.kept." + the API origin, the organisation and the target's API path, so
 * two accounts' or two organisations' writes never meet. A kept write also records `known`,
 * short fingerprints of the service texts its writer knows (the one it read and the ones it
 * sent), which tells a kept change apart from a newer text written elsewhere.
 */
import { localStorageOrNull, readStored, removeStored, writeStored } from "./browserStorage";
import { pageWindow } from "./host";
import { ACTIVE_ORG_KEY } from "./storageKeys";

const PREFIX = "quelvo.kept.";

export interface KeptWrite {
  text: string;
  /** `textPrint`s of the service texts the writer knows: the one it read ("" for no file) and the ones it sent. */
  known: string[];
  /** When the text was kept, in milliseconds since the Unix epoch. */
  at: number;
}

/** How many known texts a writer remembers. */
export const KNOWN_TEXTS = 24;

/** A short fingerprint of a text (32-bit FNV-1a over its UTF-16 units, and its length). */
export function textPrint(text: string): string {
  let hash = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 0x01000193) >>> 0;
  }
  return `${hash.toString(16)}.${text.length}`;
}

/** `known` with a text added (most recent last, bounded). */
export function withKnown(known: readonly string[], text: string): string[] {
  const print = textPrint(text);
  return [...known.filter((k) => k !== print), print].slice(-KNOWN_TEXTS);
}

function scope(apiOrigin: string): string {
  const origin = apiOrigin || pageWindow()?.location?.origin || "";
  return `${PREFIX}${origin}|${readStored(ACTIVE_ORG_KEY) ?? ""}|`;
}

export function keptKey(target: string, apiOrigin = ""): string {
  return scope(apiOrigin) + target;
}

/** Reads a kept write; anything unreadable counts as none. */
export function keptWriteFromText(raw: string | null): KeptWrite | null {
  if (!raw) return null;
  try {
    const value = JSON.parse(raw) as Partial<KeptWrite>;
    if (typeof value.text !== "string") return null;
    const known = Array.isArray(value.known) ? value.known.filter((k): k is string => typeof k === "string") : [];
    return { text: value.text, known: known.slice(-KNOWN_TEXTS), at: typeof value.at === "number" ? value.at : 0 };
  } catch {
    return null;
  }
}

export function readKept(target: string, apiOrigin = ""): KeptWrite | null {
  return keptWriteFromText(readStored(keptKey(target, apiOrigin)));
}

/** Keeps the latest text of a target at once. */
export function keepWrite(target: string, text: string, known: readonly string[], apiOrigin = ""): void {
  const kept: KeptWrite = { text, known: [...known], at: Date.now() };
  writeStored(keptKey(target, apiOrigin), JSON.stringify(kept));
}

/** Drops the kept write of a target when it still holds the text the service accepted. */
export function dropKeptIfAccepted(target: string, accepted: string, apiOrigin = ""): void {
  const kept = readKept(target, apiOrigin);
  if (kept && kept.text === accepted) removeStored(keptKey(target, apiOrigin));
}

export function dropKept(target: string, apiOrigin = ""): void {
  removeStored(keptKey(target, apiOrigin));
}

/** The targets with a kept write that begin with `targetPrefix`, in this origin and organisation. */
export function keptTargets(targetPrefix: string, apiOrigin = ""): string[] {
  const storage = localStorageOrNull();
  if (!storage) return [];
  const here = scope(apiOrigin);
  const head = here + targetPrefix;
  const found: string[] = [];
  try {
    for (let i = 0; i < storage.length; i++) {
      const key = storage.key(i);
      if (key?.startsWith(head)) found.push(key.slice(here.length));
    }
  } catch {
    return [];
  }
  return found;
}

/**
 * What an editor does with a kept write when it opens the target and reads `service`:
 * - "none": nothing kept, or the service already holds the kept text (the kept copy is dropped);
 * - "resend": the service holds a text the writer knew, so the kept text is shown and sent;
 * - "conflict": the service's text changed since the kept change was made; both are kept.
 */
export type KeptVerdict = "none" | "resend" | "conflict";

export function keptVerdict(kept: KeptWrite | null, service: string): KeptVerdict {
  if (!kept || kept.text === service) return "none";
  if (kept.known.includes(textPrint(service))) return "resend";
  return "conflict";
}
