/**
 * Browser-storage access for the assistant's own keys. Storage can be missing or throw
 * (private modes, quota, sandboxed frames); every failure is swallowed so a preference
 * never breaks the view.
 */
export function readStored(key: string): string | null {
  try {
    return globalThis.localStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeStored(key: string, value: string): void {
  try {
    globalThis.localStorage?.setItem(key, value);
  } catch {
    /* a preference that cannot be written stays in memory for this page */
  }
}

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
