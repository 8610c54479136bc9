/**
 * Replays queued writes (outbox.ts) whenever the page is online.
 *
 * Entries go out in id order with their original method, content type, organisation and
 * mutation id (the service applies a mutation id once, so a repeat is harmless). A text write
 * that carries its base (writeBases.ts) first reads its file: when the service already holds
 * the text nothing is sent; when it holds a text the writer never knew (changed elsewhere) the
 * queued text goes to a conflict copy beside the file instead, and nothing is overwritten. A
 * later text made on one the pass kept in a copy (the same page's, before a reload) rewrites
 * that copy. A 2xx or a
 * permanent 4xx drops the entry; anything else keeps it with one more attempt and ends the pass,
 * so later writes never overtake an earlier one. A pass also sends entries queued while it ran.
 * Kept entries are tried again with a growing pause while online; writes the service refused
 * for good are announced through `onWritesRefused` (the shell shows them). One replayer per
 * origin (Web Locks when present). What becomes of a target's queued writes is told to whoever
 * watches that target (`watchWriteTarget`: the editor that has it open).
 */
import { ACTIVE_ORG_HEADER, ApiError, apiBase } from "./api";
import { conflictCopyStem, firstFreeVaultPath, vaultFileEndpoint } from "./conflictCopies";
import { dropKeptIfAccepted, keptVerdict, textPrint } from "./keptWrites";
import { MUTATION_ID_HEADER, newMutationId } from "./mutationId";
import { bump, drop, list, onQueued, type OutboxEntry, type QueuedText } from "./outbox";
import { getAccessToken } from "./tokens";
import { writeBaseFromStored } from "./writeBases";

const REPLAY_LOCK = "quelvo-outbox-replay";

export type ReplayVerdict = "drop" | "keep";

/** Statuses that a later attempt could change are kept; other 4xx would fail the same way forever. */
const TRANSIENT_4XX = new Set([401, 408, 425, 429]);

export function replayVerdict(status: number): ReplayVerdict {
  if (status >= 200 && status < 300) return "drop";
  if (status >= 400 && status < 500 && !TRANSIENT_4XX.has(status)) return "drop";
  return "keep";
}

/** Whether a failed write is worth trying again as it is: a transport failure or a status a later attempt could change. */
export function worthRetrying(error: unknown): boolean {
  return !(error instanceof ApiError) || replayVerdict(error.status) === "keep";
}

function isQueuedText(payload: unknown): payload is QueuedText {
  return typeof payload === "object" && payload !== null && typeof (payload as QueuedText).__text === "string";
}

/** An entry's method; entries without a recorded one are read by their payload's shape. */
function methodOf(entry: OutboxEntry): "POST" | "PUT" {
  return entry.method ?? (isQueuedText(entry.payload) ? "PUT" : "POST");
}

/** The request that re-sends one entry. */
export function replayRequest(entry: OutboxEntry, token: string | null): { url: string; init: RequestInit } {
  const text = isQueuedText(entry.payload) ? entry.payload : null;
  const method = methodOf(entry);
  const contentType = entry.content_type ?? (text ? text.__ct : "application/json");
  const headers: Record<string, string> = {
    "Content-Type": contentType,
    Accept: "application/json",
    [MUTATION_ID_HEADER]: entry.mutation_id,
    ...authHeaders(entry, token),
  };
  const body = method === "PUT" && text ? text.__text : JSON.stringify(entry.payload);
  return { url: apiBase + entry.endpoint, init: { method, headers, body, credentials: "include" } };
}

function authHeaders(entry: OutboxEntry, token: string | null): Record<string, string> {
  const headers: Record<string, string> = {};
  if (token) headers["Authorization"] = `Bearer ${token}`;
  if (entry.org) headers[ACTIVE_ORG_HEADER] = entry.org;
  return headers;
}

/** The read of a vault file in the entry's organisation, as the editors read it. */
export function vaultReadRequest(entry: OutboxEntry, file: string, token: string | null): { url: string; init: RequestInit } {
  const org = entry.org ? `&org=${encodeURIComponent(entry.org)}` : "";
  return {
    url: apiBase + vaultFileEndpoint(file) + org,
    init: { method: "GET", headers: authHeaders(entry, token), credentials: "include" },
  };
}

export interface ReplayReport {
  /** Sent and accepted, or found on the service already. */
  delivered: number;
  /** Not sent: refused for good, or kept in a conflict copy because the file changed elsewhere. */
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

/** A queued text whose file changed elsewhere: `copy` holds it now, and `theirs` stays on the service. */
export interface CopiedWrite {
  endpoint: string;
  mutationId: string;
  text: string;
  theirs: string;
  copy: string;
}

/** What became of a target's queued write, for the editor that has the target open. */
export type TargetNews =
  | { kind: "delivered"; text: string | null }
  | { kind: "copied"; text: string | null; theirs: string; copy: string }
  | { kind: "refused"; status: number };

const targetWatchers = new Map<string, Set<(news: TargetNews) => void>>();

/** Calls `listener` with what becomes of the queued writes to `endpoint`; returns the unsubscribe operation. */
export function watchWriteTarget(endpoint: string, listener: (news: TargetNews) => void): () => void {
  let watchers = targetWatchers.get(endpoint);
  if (!watchers) targetWatchers.set(endpoint, (watchers = new Set()));
  watchers.add(listener);
  return () => {
    watchers.delete(listener);
    if (watchers.size === 0 && targetWatchers.get(endpoint) === watchers) targetWatchers.delete(endpoint);
  };
}

/** Tells the target's watchers in this page; false when nobody here watches it. */
function tellWatchersHere(endpoint: string, news: TargetNews): boolean {
  const watchers = targetWatchers.get(endpoint);
  if (!watchers || watchers.size === 0) return false;
  for (const listener of [...watchers]) listener(news);
  return true;
}

/** The pages of this origin share one replayer, so what it did reaches the editors of the other pages too. */
const NEWS_CHANNEL = "quelvo-outbox-news";
let newsChannel: BroadcastChannel | null = null;

/** Reads a relayed piece of news; anything malformed is ignored. */
export function relayedNewsFromMessage(data: unknown): { endpoint: string; news: TargetNews } | null {
  if (typeof data !== "object" || data === null) return null;
  const { endpoint, news } = data as { endpoint?: unknown; news?: Partial<TargetNews> & Record<string, unknown> };
  if (typeof endpoint !== "string" || typeof news !== "object" || news === null) return null;
  if (news.kind === "delivered" && (typeof news.text === "string" || news.text === null)) return { endpoint, news: { kind: "delivered", text: news.text } };
  if (news.kind === "copied" && typeof news.theirs === "string" && typeof news.copy === "string") {
    return { endpoint, news: { kind: "copied", text: typeof news.text === "string" ? news.text : null, theirs: news.theirs, copy: news.copy } };
  }
  if (news.kind === "refused" && typeof news.status === "number") return { endpoint, news: { kind: "refused", status: news.status } };
  return null;
}

function relayNews(): void {
  if (newsChannel || typeof BroadcastChannel === "undefined") return;
  newsChannel = new BroadcastChannel(NEWS_CHANNEL);
  newsChannel.onmessage = (event: MessageEvent) => {
    const relayed = relayedNewsFromMessage(event.data);
    if (relayed) tellWatchersHere(relayed.endpoint, relayed.news);
  };
}

/** Tells the target's watchers here and in the other pages of the origin; false when nobody here watches it. */
function tellTarget(endpoint: string, news: TargetNews): boolean {
  try {
    newsChannel?.postMessage({ endpoint, news });
  } catch {
    /* a closed channel: the other pages learn it at their next open */
  }
  return tellWatchersHere(endpoint, news);
}

function reportDelivered(write: DeliveredWrite): void {
  for (const listener of deliveredListeners) listener(write);
  tellTarget(write.endpoint, { kind: "delivered", text: write.text });
}

const copiedListeners = new Set<(write: CopiedWrite) => void>();

/** Calls `listener` for each text kept in a copy while no editor had its target open (the shell says where); returns the unsubscribe operation. */
export function onUnwatchedCopy(listener: (write: CopiedWrite) => void): () => void {
  copiedListeners.add(listener);
  return () => void copiedListeners.delete(listener);
}

function reportCopied(write: CopiedWrite): void {
  if (tellTarget(write.endpoint, { kind: "copied", text: write.text, theirs: write.theirs, copy: write.copy })) return;
  for (const listener of copiedListeners) listener(write);
}

function reportRefused(refused: RefusedWrite[]): void {
  reportRefusedWrites(refused);
  for (const write of refused) tellTarget(write.endpoint, { kind: "refused", status: write.status });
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
  /** Told about each text kept in a conflict copy instead of overwriting a file changed elsewhere. */
  copied?: (write: CopiedWrite) => void;
  /** A target's text is safe on the service (sent, found there, or kept in a copy): its locally kept copy can go. */
  settled?: (endpoint: string, text: string) => void;
}

/** How a pass tells the page what became of its writes: the shell's listeners and each target's watchers. */
export const pageReports: Pick<ReplayDeps, "refused" | "delivered" | "copied" | "settled"> = {
  refused: reportRefused,
  delivered: reportDelivered,
  copied: reportCopied,
  settled: (endpoint, text) => dropKeptIfAccepted(endpoint, text),
};

const pageDeps: ReplayDeps = {
  list: () => list(),
  drop: (id) => drop(id),
  bump: (entry) => bump(entry),
  fetch: (input, init) => fetch(input, init),
  token: getAccessToken,
  ...pageReports,
};

const byId = (a: OutboxEntry, b: OutboxEntry) => (a.id ?? 0) - (b.id ?? 0);

/** How one entry went: sent (with the reply's status), found on the service, kept in a copy, or kept to try again. */
type EntryStep =
  | { kind: "sent"; status: number }
  | { kind: "found" }
  | { kind: "copied"; copy: string; theirs: string }
  | { kind: "keep"; entry: OutboxEntry };

/** The status of a request, 0 when no reply came; the reply's body is not read. */
async function statusOf(deps: ReplayDeps, url: string, init: RequestInit): Promise<number> {
  try {
    const res = await deps.fetch(url, init);
    await res.body?.cancel().catch(() => undefined);
    return res.status;
  } catch {
    return 0;
  }
}

/** A vault file's text ("" when there is no file), or null when it could not be read now. */
async function readFileText(deps: ReplayDeps, entry: OutboxEntry, file: string, token: string | null): Promise<string | null> {
  const { url, init } = vaultReadRequest(entry, file, token);
  try {
    const res = await deps.fetch(url, init);
    if (res.status === 404) {
      await res.body?.cancel().catch(() => undefined);
      return "";
    }
    if (!res.ok) {
      await res.body?.cancel().catch(() => undefined);
      return null;
    }
    return await res.text();
  } catch {
    return null;
  }
}

/**
 * Writes the entry's text to a conflict copy beside `file`. The copy's path and mutation id are
 * stored with the entry before it is written, so a pass cut short repeats the same write
 * (which the service applies once) instead of making a second copy.
 */
async function keepInCopy(
  deps: ReplayDeps, entry: OutboxEntry, file: string, theirs: string, token: string | null, earlierCopy?: string,
): Promise<EntryStep> {
  let withCopy = entry;
  if (!entry.copy) {
    const { stem, extension } = conflictCopyStem(file);
    let path: string;
    try {
      path = earlierCopy ?? await firstFreeVaultPath(stem, extension, async (candidate) => {
        const { url, init } = vaultReadRequest(entry, candidate, token);
        const status = await statusOf(deps, url, init);
        if (status === 404) return false;
        if (status >= 200 && status < 300) return true;
        throw new Error("cannot tell whether the file exists");
      });
    } catch {
      return { kind: "keep", entry };
    }
    withCopy = { ...entry, copy: { path, mutation_id: newMutationId() } };
    await deps.bump(withCopy);
  }
  const copy = withCopy.copy!;
  const { url, init } = replayRequest({ ...withCopy, endpoint: vaultFileEndpoint(copy.path), mutation_id: copy.mutation_id }, token);
  const status = await statusOf(deps, url, init);
  if (status === 0 || replayVerdict(status) === "keep") return { kind: "keep", entry: withCopy };
  if (status >= 300) return { kind: "sent", status };
  return { kind: "copied", copy: copy.path, theirs };
}

/** A text this pass kept in a copy, by target: a later text made on it goes to the same copy. */
type PassCopies = Map<string, { print: string; copy: string }>;

const copyKey = (entry: OutboxEntry) => `${entry.org ?? ""}\u0000${entry.endpoint}`;

async function replayEntry(deps: ReplayDeps, entry: OutboxEntry, token: string | null, copies: PassCopies): Promise<EntryStep> {
  const base = writeBaseFromStored(entry.base);
  if (base && isQueuedText(entry.payload)) {
    const service = await readFileText(deps, entry, base.file, token);
    if (service === null) return { kind: "keep", entry };
    // The same rule as a kept text found on opening: already there, written on a text the writer knew, or changed elsewhere.
    const verdict = keptVerdict({ text: entry.payload.__text, known: base.prints, at: entry.enqueued_at }, service);
    if (verdict === "none") return { kind: "found" };
    if (verdict === "conflict") {
      // A text made on one this pass already kept in a copy (the same page's before a reload) rewrites that copy.
      const earlier = copies.get(copyKey(entry));
      const reuse = earlier && base.prints.includes(earlier.print) ? earlier.copy : undefined;
      return keepInCopy(deps, entry, base.file, service, token, reuse);
    }
  }
  const { url, init } = replayRequest(entry, token);
  const status = await statusOf(deps, url, init);
  if (status === 0 || replayVerdict(status) === "keep") return { kind: "keep", entry };
  return { kind: "sent", status };
}

/** One pass over the outbox, including entries queued while it runs, until one is kept or none is left. */
export async function replayPass(deps: ReplayDeps = pageDeps): Promise<ReplayReport> {
  const report: ReplayReport = { delivered: 0, dropped: 0, kept: 0 };
  const refused: RefusedWrite[] = [];
  const done = new Set<number>();
  const copies: PassCopies = new Map();
  try {
    for (;;) {
      const entries = (await deps.list()).filter((e) => e.id !== undefined && !done.has(e.id)).sort(byId);
      if (entries.length === 0) return report;
      for (const entry of entries) {
        const id = entry.id!;
        const step = await replayEntry(deps, entry, await deps.token(), copies);
        if (step.kind === "keep") {
          await deps.bump(step.entry);
          report.kept += 1;
          return report;
        }
        await deps.drop(id);
        done.add(id);
        const method = methodOf(entry);
        const text = isQueuedText(entry.payload) ? entry.payload.__text : null;
        if (step.kind === "copied") {
          report.dropped += 1;
          if (text !== null) {
            copies.set(copyKey(entry), { print: textPrint(text), copy: step.copy });
            deps.settled?.(entry.endpoint, text);
            deps.copied?.({ endpoint: entry.endpoint, mutationId: entry.mutation_id, text, theirs: step.theirs, copy: step.copy });
          }
        } else if (step.kind === "found" || (step.status >= 200 && step.status < 300)) {
          report.delivered += 1;
          if (text !== null) deps.settled?.(entry.endpoint, text);
          deps.delivered?.({ method, endpoint: entry.endpoint, mutationId: entry.mutation_id, text });
        } else {
          report.dropped += 1;
          refused.push({ method, endpoint: entry.endpoint, status: step.status });
          console.warn(`queued ${method} ${entry.endpoint} refused with status ${step.status}; dropped`);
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

/** Pause before the next try after `failures` tries in a row failed: 2 s, doubling, at most `longest` (five minutes). */
export function retryDelayMs(failures: number, longest = LONGEST_RETRY_MS): number {
  return Math.min(FIRST_RETRY_MS * 2 ** Math.max(0, failures - 1), longest);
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
  relayNews();
  window.addEventListener("online", () => {
    failures = 0;
    void replayAndRetry();
  });
  onQueued(() => void replayAndRetry());
  void replayAndRetry();
}
