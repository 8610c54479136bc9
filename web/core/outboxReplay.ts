/**
 * Replays queued offline writes (outbox.ts) once the page is online again.
 *
 * Entries go out in id order with their original method, content type, organisation and
 * mutation id (the service applies a mutation id once, so a repeat is harmless). A 2xx or a
 * permanent 4xx drops the entry; anything else keeps it with one more attempt and ends the pass,
 * so later writes never overtake an earlier one. One replayer per origin (Web Locks when present).
 */
import { ACTIVE_ORG_HEADER, apiBase } from "./api";
import { MUTATION_ID_HEADER } from "./mutationId";
import { bump, drop, list, type OutboxEntry, type QueuedText } from "./outbox";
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

export interface ReplayDeps {
  list: () => Promise<OutboxEntry[]>;
  drop: (id: number) => Promise<void>;
  bump: (entry: OutboxEntry) => Promise<void>;
  fetch: typeof fetch;
  token: () => Promise<string | null>;
}

const pageDeps: ReplayDeps = {
  list: () => list(),
  drop: (id) => drop(id),
  bump: (entry) => bump(entry),
  fetch: (input, init) => fetch(input, init),
  token: getAccessToken,
};

/** One pass over the outbox. */
export async function replayPass(deps: ReplayDeps = pageDeps): Promise<ReplayReport> {
  const report: ReplayReport = { delivered: 0, dropped: 0, kept: 0 };
  const entries = (await deps.list()).sort((a, b) => (a.id ?? 0) - (b.id ?? 0));
  for (const entry of entries) {
    if (entry.id === undefined) continue;
    const { url, init } = replayRequest(entry, await deps.token());
    let status: number;
    try {
      const res = await deps.fetch(url, init);
      status = res.status;
      await res.body?.cancel().catch(() => undefined);
    } catch {
      await deps.bump(entry);
      report.kept += 1;
      break;
    }
    if (replayVerdict(status) === "keep") {
      await deps.bump(entry);
      report.kept += 1;
      break;
    }
    await deps.drop(entry.id);
    if (status >= 200 && status < 300) report.delivered += 1;
    else {
      report.dropped += 1;
      console.warn(`queued ${init.method} ${entry.endpoint} refused with status ${status}; dropped`);
    }
  }
  return report;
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

let started = false;

/** Replays now and again whenever the browser comes back online; later calls do nothing. */
export function startOutboxReplay(): void {
  if (started || typeof window === "undefined") return;
  started = true;
  window.addEventListener("online", () => void replayOutbox());
  void replayOutbox();
}
