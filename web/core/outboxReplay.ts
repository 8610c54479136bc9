/**
 * Replays queued writes (outbox.ts) whenever the page is online.
 *
 * Entries go out in id order with their original method, content type, organisation and
 * mutation id (the service applies a mutation id once, so a repeat is harmless). A 2xx or a
 * permanent 4xx drops the entry; anything else keeps it with one more attempt and ends the pass,
 * so later writes never overtake an earlier one. A pass also sends entries queued while it ran.
 * Kept entries are tried again with a growing pause while online; writes the service refused
 * for good are announced through `onWritesRefused` (the shell shows them). One replayer per
 * origin (Web Locks when present).
 */
import { ACTIVE_ORG_HEADER, apiBase } from "./api";
import { MUTATION_ID_HEADER } from "./mutationId";
import { bump, drop, list, onQueued, type OutboxEntry, type QueuedText } from "./outbox";
import { getAccessToken } from "./tokens";

const REPLAY_LOCK = "quelvo-outbox-replay";

export type ReplayVerdict = "drop" | "keep";

/** Statuses that a later attempt could change are kept; other 4xx would fail the same way forever. */
const TRANSIENT_4XX = new Set([401, 408, 425, 429]);

export function replayVerdict(status: number): ReplayVerdict {
  if (status >= 200 && status < 300) return "drop";
  if (status >= 400 && status < 500 && !TRANSIENT_4XX.has(status)) return "drop";
  return "keep";
}

function isQueuedText(payload: unknown): payload is QueuedText {
  return typeof payload === "object" && payload !== null && typeof (payload as QueuedText).__text === "string";
}

/** The request that re-sends one entry; entries without a recorded method are read by their payload's shape. */
export function replayRequest(entry: OutboxEntry, token: string | null): { url: string; init: RequestInit } {
  const text = isQueuedText(entry.payload) ? entry.payload : null;
  const method = entry.method ?? (text ? "PUT" : "POST");
  const contentType = entry.content_type ?? (text ? text.__ct : "application/json");
  const headers: Record<string, string> = {
    "Content-Type": contentType,
    Accept: "application/json",
    [MUTATION_ID_HEADER]: entry.mutation_id,
  };
  if (token) headers["Authorization"] = `Bearer ${token}`;
  if (entry.org) headers[ACTIVE_ORG_HEADER] = entry.org;
  const body = method === "PUT" && text ? text.__text : JSON.stringify(entry.payload);
  return { url: apiBase + entry.endpoint, init: { method, headers, body, credentials: "include" } };
}

export interface ReplayReport {
  delivered: number;
  dropped: number;
  kept: number;
}

/** A queued write the service refused for good; it was dropped and is not saved. */
export interface RefusedWrite {
  method: string;
  endpoint: string;
  status: number;
}

/** What a person would call the target of a write: the vault path it names, else its API path. */
export function writeTargetName(endpoint: string): string {
  const [path = "", query = ""] = endpoint.split("?", 2);
  const named = new URLSearchParams(query).get("path");
  if (named) return named;
  return path.replace(/^\/api\/(mobile|desktop)\//, "");
}

/** The message a person sees for writes the service refused for good. */
export function refusedWritesText(refused: readonly RefusedWrite[]): string {
  const names = [...new Set(refused.map((w) => writeTargetName(w.endpoint)))];
  return `Not saved: ${names.join(", ")} (the service refused ${refused.length === 1 ? "the change" : "these changes"})`;
}

const refusedListeners = new Set<(refused: RefusedWrite[]) => void>();

/** Calls `listener` with the writes each pass dropped as refused; returns the unsubscribe operation. */
export function onWritesRefused(listener: (refused: RefusedWrite[]) => void): () => void {
  refusedListeners.add(listener);
  return () => void refusedListeners.delete(listener);
}

/** Tells every listener about writes dropped as refused. */
export function reportRefusedWrites(refused: RefusedWrite[]): void {
  for (const listener of refusedListeners) listener(refused);
}

/** A queued write the service accepted. */
export interface DeliveredWrite {
  method: string;
  endpoint: string;
  mutationId: string;
  /** The text of a queued PUT; null for a POST. */
  text: string | null;
}

const deliveredListeners = new Set<(write: DeliveredWrite) => void>();

/** Calls `listener` for every queued write the service accepted; returns the unsubscribe operation. */
export function onWriteDelivered(listener: (write: DeliveredWrite) => void): () => void {
  deliveredListeners.add(listener);
  return () => void deliveredListeners.delete(listener);
}

function reportDelivered(write: DeliveredWrite): void {
  for (const listener of deliveredListeners) listener(write);
}

export interface ReplayDeps {
  list: () => Promise<OutboxEntry[]>;
  drop: (id: number) => Promise<void>;
  bump: (entry: OutboxEntry) => Promise<void>;
  fetch: typeof fetch;
  token: () => Promise<string | null>;
  /** Told once per pass about the writes it dropped as refused. */
  refused: (writes: RefusedWrite[]) => void;
  /** Told about each write the service accepted. */
  delivered?: (write: DeliveredWrite) => void;
}

const pageDeps: ReplayDeps = {
  list: () => list(),
  drop: (id) => drop(id),
  bump: (entry) => bump(entry),
  fetch: (input, init) => fetch(input, init),
  token: getAccessToken,
  refused: reportRefusedWrites,
  delivered: reportDelivered,
};

const byId = (a: OutboxEntry, b: OutboxEntry) => (a.id ?? 0) - (b.id ?? 0);

/** One pass over the outbox, including entries queued while it runs, until one is kept or none is left. */
export async function replayPass(deps: ReplayDeps = pageDeps): Promise<ReplayReport> {
  const report: ReplayReport = { delivered: 0, dropped: 0, kept: 0 };
  const refused: RefusedWrite[] = [];
  const done = new Set<number>();
  try {
    for (;;) {
      const entries = (await deps.list()).filter((e) => e.id !== undefined && !done.has(e.id)).sort(byId);
      if (entries.length === 0) return report;
      for (const entry of entries) {
        const id = entry.id!;
        const { url, init } = replayRequest(entry, await deps.token());
        let status: number;
        try {
          const res = await deps.fetch(url, init);
          status = res.status;
          await res.body?.cancel().catch(() => undefined);
        } catch {
          status = 0;
        }
        if (status === 0 || replayVerdict(status) === "keep") {
          await deps.bump(entry);
          report.kept += 1;
          return report;
        }
        await deps.drop(id);
        done.add(id);
        if (status >= 200 && status < 300) {
          report.delivered += 1;
          deps.delivered?.({
            method: String(init.method),
            endpoint: entry.endpoint,
            mutationId: entry.mutation_id,
            text: isQueuedText(entry.payload) ? entry.payload.__text : null,
          });
        }
        else {
          report.dropped += 1;
          refused.push({ method: String(init.method), endpoint: entry.endpoint, status });
          console.warn(`queued ${init.method} ${entry.endpoint} refused with status ${status}; dropped`);
        }
      }
    }
  } finally {
    if (refused.length > 0) deps.refused(refused);
  }
}

let passInPage: Promise<ReplayReport | null> | null = null;

/** Runs a pass unless one already runs in this page or, through Web Locks, in another page of the origin. */
export function replayOutbox(deps: ReplayDeps = pageDeps): Promise<ReplayReport | null> {
  if (typeof navigator !== "undefined" && navigator.onLine === false) return Promise.resolve(null);
  if (passInPage) return passInPage;
  const locks = typeof navigator !== "undefined" ? navigator.locks : undefined;
  // ifAvailable: when another page of this origin is replaying, this one skips its pass.
  const run: Promise<ReplayReport | null> = locks
    ? (locks.request(REPLAY_LOCK, { ifAvailable: true }, (lock) => (lock ? replayPass(deps) : null)) as Promise<ReplayReport | null>)
    : replayPass(deps);
  const pass: Promise<ReplayReport | null> = run
    .catch((err: unknown) => {
      console.warn("outbox replay failed", err);
      return null;
    })
    .finally(() => {
      passInPage = null;
    });
  passInPage = pass;
  return pass;
}

const FIRST_RETRY_MS = 2_000;
const LONGEST_RETRY_MS = 300_000;

/** Pause before the next try after `failures` passes in a row kept an entry: 2 s, doubling, at most five minutes. */
export function retryDelayMs(failures: number): number {
  return Math.min(FIRST_RETRY_MS * 2 ** Math.max(0, failures - 1), LONGEST_RETRY_MS);
}

let started = false;
let failures = 0;
let retryTimer: ReturnType<typeof setTimeout> | undefined;
let replaying = false;
let wantedAgain = false;

/** Passes until nothing was asked for during the last one; then, while an entry is kept, a timed retry. */
async function replayAndRetry(): Promise<void> {
  if (replaying) {
    wantedAgain = true;
    return;
  }
  replaying = true;
  try {
    if (retryTimer !== undefined) clearTimeout(retryTimer);
    retryTimer = undefined;
    let report: ReplayReport | null;
    do {
      wantedAgain = false;
      report = await replayOutbox();
    } while (wantedAgain && report !== null && report.kept === 0);
    if (!report) return; // offline (the online event starts again) or another page is replaying
    if (report.kept === 0) {
      failures = 0;
      return;
    }
    failures += 1;
    retryTimer = setTimeout(() => void replayAndRetry(), retryDelayMs(failures));
  } finally {
    replaying = false;
  }
}

/**
 * Replays now, whenever the browser comes back online, when this page queues a write while
 * online, and again after a pause while an entry is kept; later calls do nothing.
 */
export function startOutboxReplay(): void {
  if (started || typeof window === "undefined") return;
  started = true;
  window.addEventListener("online", () => {
    failures = 0;
    void replayAndRetry();
  });
  onQueued(() => void replayAndRetry());
  void replayAndRetry();
}
