/**
 * The base a text write is made on: the vault file its target is, and the prints
 * (keptWrites' `textPrint`) of the service texts its writer knows, the one it read and the
 * ones it sent. A writer notes its base before each write; a write the client core puts into
 * the outbox carries the base of its target, so the replay, long after the writer is gone,
 * can still tell a text changed elsewhere from one the writer knew, and keep both. It also
 * names its writer (one editor, in one page), so a queued text replaces only an earlier
 * queued text of the same writer, never another page's.
 */

export interface WriteBase {
  /** Vault path of the file the target writes. */
  file: string;
  /** Prints of the service texts the writer knew, most recent last. */
  prints: string[];
  /** The editor that noted it; writes queued before this field existed have none. */
  writer?: string;
}

const bases = new Map<string, WriteBase>();

/** Notes the base of the next writes to `endpoint`. */
export function noteWriteBase(endpoint: string, base: WriteBase): void {
  bases.set(endpoint, { ...base, prints: [...base.prints] });
}

/** The base noted for `endpoint`, if any. */
export function writeBaseFor(endpoint: string): WriteBase | undefined {
  return bases.get(endpoint);
}

/** Reads a stored base; anything malformed counts as none, so the write replays as one without a base. */
export function writeBaseFromStored(value: unknown): WriteBase | null {
  if (typeof value !== "object" || value === null) return null;
  const { file, prints, writer } = value as Partial<WriteBase>;
  if (typeof file !== "string" || file === "" || !Array.isArray(prints)) return null;
  const base: WriteBase = { file, prints: prints.filter((p): p is string => typeof p === "string") };
  if (typeof writer === "string" && writer !== "") base.writer = writer;
  return base;
}
