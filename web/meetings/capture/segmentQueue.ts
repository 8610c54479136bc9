/**
 * The transcript segments of one capture on their way to the service. Each segment gets its
 * mutation id when it is added and keeps it through every retry, so the service applies it once
 * however often it is sent. Segments go out one at a time, in order:
 *
 * - delivered (2xx): done;
 * - put into the offline outbox by the API client: the outbox delivers it (in order, with the
 *   same mutation id); it counts as unsent until the outbox no longer holds it;
 * - refused for good (a 4xx a later attempt cannot change): dropped and counted as refused;
 * - anything else (no reply, 5xx, 429): sent again after a growing pause, ahead of later ones.
 *
 * `unsent` counts what the service has not confirmed yet; `flush` sends at once and waits,
 * within a time limit, until nothing is left.
 *
 * With a `keepKey` (the transcript's API path) the unconfirmed segments are also kept in local
 * storage at once, with their mutation ids: a queue made later for the same transcript (after
 * a reload) sends them again, and `leavePage` sends them with keepalive requests as the page
 * goes away. The service applies each mutation id once, so nothing is doubled.
 */
import { signal, type ReadonlySignal } from "@preact/signals";
import { ApiError, OfflineQueuedError, sendOnLeave } from "../../core/api";
import { dropKept, keepWrite, readKept } from "../../core/keptWrites";
import { newMutationId } from "../../core/mutationId";
import { list as listOutbox } from "../../core/outbox";
import { replayOutbox, replayVerdict } from "../../core/outboxReplay";
import type { TranscriptSegment } from "../meetingRecords";

export interface SegmentQueueDeps {
  post: (segment: TranscriptSegment, mutationId: string) => Promise<unknown>;
  newMutationId?: () => string;
  /** The mutation ids of the writes the outbox holds now. */
  outboxMutationIds?: () => Promise<Set<string>>;
  /** Asks the outbox to send what it holds (when the page is online). */
  kickOutbox?: () => void;
  /** Pause before the next attempt after `failures` failures in a row. */
  retryDelayMs?: (failures: number) => number;
  /** How often the outbox is checked while it holds segments of this capture. */
  outboxCheckMs?: number;
  /** The transcript's API path: unconfirmed segments are kept under it and sent with it on leave. */
  keepKey?: string;
}

export interface SegmentQueue {
  /** Segments the service has not confirmed yet (waiting, retrying or in the outbox). */
  readonly unsent: ReadonlySignal<number>;
  /** Segments the service refused for good. */
  readonly refused: ReadonlySignal<number>;
  add(segment: TranscriptSegment): void;
  /** Sends what waits now; resolves when nothing is left or after `timeoutMs`, with whether nothing is left. */
  flush(timeoutMs?: number): Promise<boolean>;
  /** Synchronous, for page hide: sends what the outbox does not hold yet with keepalive requests. */
  leavePage(): void;
  /** Stops every timer; what is left is not sent any more. */
  dispose(): void;
}

interface Entry {
  segment: TranscriptSegment;
  mutationId: string;
  inOutbox: boolean;
}

/** 1 s, doubling, at most 30 s. */
export function segmentRetryDelayMs(failures: number): number {
  return Math.min(1_000 * 2 ** Math.max(0, failures - 1), 30_000);
}

async function outboxIds(): Promise<Set<string>> {
  return new Set((await listOutbox()).map((entry) => entry.mutation_id));
}

export function createSegmentQueue(deps: SegmentQueueDeps): SegmentQueue {
  const makeId = deps.newMutationId ?? newMutationId;
  const readOutbox = deps.outboxMutationIds ?? outboxIds;
  const kickOutbox = deps.kickOutbox ?? (() => void replayOutbox());
  const retryDelay = deps.retryDelayMs ?? segmentRetryDelayMs;
  const outboxCheckMs = deps.outboxCheckMs ?? 1_500;
  const unsent = signal(0);
  const refused = signal(0);
  const entries: Entry[] = [];
  let sending = false;
  let failures = 0;
  let retryTimer: ReturnType<typeof setTimeout> | undefined;
  let outboxTimer: ReturnType<typeof setTimeout> | undefined;
  let checkingOutbox = false;
  let disposed = false;
  let drained: Array<() => void> = [];

  const keepKey = deps.keepKey;
  const persist = () => {
    if (!keepKey) return;
    if (entries.length === 0) dropKept(keepKey);
    else keepWrite(keepKey, JSON.stringify(entries.map((e) => ({ segment: e.segment, mutationId: e.mutationId }))), []);
  };
  if (keepKey) for (const kept of keptSegments(readKept(keepKey)?.text ?? null)) entries.push({ ...kept, inOutbox: false });

  const changed = () => {
    persist();
    unsent.value = entries.length;
    if (entries.length === 0) for (const resolve of drained.splice(0)) resolve();
  };

  const remove = (entry: Entry) => {
    const at = entries.indexOf(entry);
    if (at >= 0) entries.splice(at, 1);
    changed();
  };

  const nextToSend = () => entries.find((entry) => !entry.inOutbox);

  const scheduleOutboxCheck = () => {
    if (disposed || outboxTimer !== undefined || !entries.some((e) => e.inOutbox)) return;
    outboxTimer = setTimeout(() => {
      outboxTimer = undefined;
      void checkOutbox();
    }, outboxCheckMs);
  };

  const checkOutbox = async () => {
    if (disposed || checkingOutbox) return;
    checkingOutbox = true;
    try {
      const held = await readOutbox();
      for (const entry of entries.filter((e) => e.inOutbox && !held.has(e.mutationId))) remove(entry);
    } catch {
      /* unreadable now; look again later */
    } finally {
      checkingOutbox = false;
      scheduleOutboxCheck();
    }
  };

  const pump = async (): Promise<void> => {
    if (disposed || sending || retryTimer !== undefined) return;
    const entry = nextToSend();
    if (!entry) return;
    sending = true;
    let retryLater = false;
    try {
      await deps.post(entry.segment, entry.mutationId);
      failures = 0;
      remove(entry);
    } catch (error) {
      if (error instanceof OfflineQueuedError) {
        failures = 0;
        entry.inOutbox = true;
        scheduleOutboxCheck();
      } else if (error instanceof ApiError && replayVerdict(error.status) === "drop") {
        failures = 0;
        refused.value += 1;
        remove(entry);
      } else {
        failures += 1;
        retryLater = true;
      }
    } finally {
      sending = false;
    }
    if (disposed) return;
    if (retryLater) {
      retryTimer = setTimeout(() => {
        retryTimer = undefined;
        void pump();
      }, retryDelay(failures));
      return;
    }
    void pump();
  };

  if (entries.length > 0) {
    changed();
    void pump();
  }

  return {
    unsent,
    refused,
    add(segment) {
      if (disposed) return;
      entries.push({ segment, mutationId: makeId(), inOutbox: false });
      changed();
      void pump();
    },
    flush(timeoutMs = 8_000) {
      if (entries.length === 0) return Promise.resolve(true);
      if (retryTimer !== undefined) {
        clearTimeout(retryTimer);
        retryTimer = undefined;
      }
      void pump();
      if (entries.some((e) => e.inOutbox)) {
        kickOutbox();
        void checkOutbox();
      }
      return new Promise<boolean>((resolve) => {
        const timer = setTimeout(() => {
          drained = drained.filter((waiter) => waiter !== done);
          resolve(entries.length === 0);
        }, timeoutMs);
        const done = () => {
          clearTimeout(timer);
          resolve(true);
        };
        drained.push(done);
      });
    },
    leavePage() {
      if (!keepKey) return;
      for (const entry of entries) {
        if (!entry.inOutbox) sendOnLeave("POST", keepKey, JSON.stringify({ segments: [entry.segment] }), "application/json", entry.mutationId);
      }
    },
    dispose() {
      disposed = true;
      if (retryTimer !== undefined) clearTimeout(retryTimer);
      if (outboxTimer !== undefined) clearTimeout(outboxTimer);
      retryTimer = undefined;
      outboxTimer = undefined;
      for (const resolve of drained.splice(0)) resolve();
    },
  };
}

/** The segments kept for a transcript; anything unreadable is left out. */
export function keptSegments(raw: string | null): Array<{ segment: TranscriptSegment; mutationId: string }> {
  if (!raw) return [];
  try {
    const value = JSON.parse(raw) as unknown;
    if (!Array.isArray(value)) return [];
    return value.filter(
      (e): e is { segment: TranscriptSegment; mutationId: string } =>
        typeof e === "object" && e !== null && typeof (e as { mutationId?: unknown }).mutationId === "string" &&
        typeof (e as { segment?: { text?: unknown } }).segment?.text === "string",
    );
  } catch {
    return [];
  }
}
