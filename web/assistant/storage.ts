/**
 * Browser-storage access for the assistant's own keys. Storage can be missing or throw
 * (private modes, quota, sandboxed frames); every failure is swallowed so a preference
 * never breaks the view.
 */
import { readStored } from "../core/browserStorage";

export { readStored, writeStored } from "../core/browserStorage";

/** Parses stored JSON; an absent, empty or unreadable value gives undefined. */
export function readStoredJson(key: string): unknown {
  const raw = readStored(key);
  if (raw === null || raw === "") return undefined;
  try {
    return JSON.parse(raw) as unknown;
  } catch {
    return undefined;
  }
}
