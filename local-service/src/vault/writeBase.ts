// A text write made on a known base: the client names, in "X-Quelvo-Base", the prints of the
// texts its writer knew the file to hold (the one it read, "" for no file, and the ones it
// sent). A write whose file holds another text was made on a text changed elsewhere, and is
// refused with nothing written, so it never replaces a text its writer never saw. The client
// sends it with the write it makes as the page goes away, which has no time to read first.
import { errorReply, type Reply } from "../http";
import type { VaultStore } from "./vaultStore";

export const WRITE_BASE_HEADER = "x-quelvo-base";

/** How many prints a base may name (the client keeps at most 24). */
const MOST_PRINTS = 64;
const PRINT = /^[0-9a-f]{1,8}\.\d{1,10}$/;

/**
 * The fingerprint the client gives of a text: 32-bit FNV-1a over its UTF-16 code units, then
 * a dot and its length in code units.
 */
export function textPrint(text: string): string {
  let hash = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 0x01000193) >>> 0;
  }
  return `${hash.toString(16)}.${text.length}`;
}

/**
 * The prints a header names, or null without the header (an unchecked write). Anything that
 * is not a print is left out, so a malformed base knows nothing and protects every text.
 */
export function basePrintsFromHeader(value: string): string[] | null {
  if (value === "") return null;
  return value
    .split(",")
    .map((part) => part.trim())
    .filter((part) => PRINT.test(part))
    .slice(0, MOST_PRINTS);
}

/**
 * Whether `body` may be written over the file at `path` by a writer that knew `prints`: null
 * when it may, else the refusal to answer with (409 "changed_elsewhere" over another text).
 */
export function refusedOverBase(vault: VaultStore, path: string, body: Buffer, prints: readonly string[] | null): Reply | null {
  if (prints === null) return null;
  const held = vault.read(path);
  if (!held.ok && held.status !== 404) return errorReply(held.status, "write_failed", held.reason);
  const current = held.ok ? held.value.toString("utf8") : "";
  // A client reads a text as browsers decode it, without a leading byte order mark.
  const read = current.startsWith("\uFEFF") ? current.slice(1) : current;
  const written = body.toString("utf8");
  if (current === written || read === written || prints.includes(textPrint(read)) || prints.includes(textPrint(current))) return null;
  return errorReply(409, "changed_elsewhere", "the file changed since the writer read it");
}
