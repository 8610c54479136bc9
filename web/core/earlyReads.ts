/**
 * Reads a view needs first, started while its code is still on the way: the view's own first
 * read of the same path takes the reply instead of asking again, so the service's reply and the
 * view's code arrive side by side rather than one after the other. A read is taken once, for the
 * organisation it was started for, and only within a short time of its start; after that the
 * view reads afresh.
 */
import { apiGetJson, storedActiveOrg } from "./api";

export const EARLY_READ_MS = 5_000;

interface EarlyRead {
  org: string | null;
  at: number;
  reply: Promise<unknown>;
}

const started = new Map<string, EarlyRead>();

/** Starts a JSON read of `path` unless one is already waiting to be taken. */
export function startEarlyRead(path: string, read: (path: string) => Promise<unknown> = apiGetJson, now = Date.now()): void {
  const waiting = started.get(path);
  if (waiting && now - waiting.at < EARLY_READ_MS && waiting.org === storedActiveOrg()) return;
  const reply = read(path);
  // A read nobody takes must not surface as an unhandled failure; the taker sees the failure.
  reply.catch(() => undefined);
  started.set(path, { org: storedActiveOrg(), at: now, reply });
}

/** The reply of an early read of `path`, once; null when none is waiting or it is too old or for another organisation. */
export function takeEarlyRead(path: string, now = Date.now()): Promise<unknown> | null {
  const waiting = started.get(path);
  if (!waiting) return null;
  started.delete(path);
  if (now - waiting.at >= EARLY_READ_MS || waiting.org !== storedActiveOrg()) return null;
  return waiting.reply;
}
