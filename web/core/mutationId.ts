/**
 * Mutation ids: time-ordered ids sent in "X-Quelvo-Mutation-Id" so a write is applied once.
 *
 * Layout 8-4-4-4-12 lowercase hex: 12 hex digits of the millisecond time, then "7" and
 * 19 digits of 10 random bytes. Ids of later milliseconds sort after earlier ones as text.
 */

export const MUTATION_ID_HEADER = "X-Quelvo-Mutation-Id";

function hex(bytes: Uint8Array): string {
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

/** Pure layout of an id from a time and 10 random bytes. */
export function formatMutationId(timeMs: number, random: Uint8Array): string {
  const t = Math.floor(timeMs).toString(16).padStart(12, "0");
  const r = hex(random);
  return `${t.slice(0, 8)}-${t.slice(8, 12)}-7${r.slice(0, 3)}-${r.slice(3, 7)}-${r.slice(7, 19)}`;
}

export function newMutationId(): string {
  return formatMutationId(Date.now(), crypto.getRandomValues(new Uint8Array(10)));
}
