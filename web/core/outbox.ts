/**
 * Offline outbox: writes that could not reach the service while offline, kept in IndexedDB.
 *
 * Database "quelvo-mobile" version 1, object store "outbox" (key path "id", auto-increment).
 * Every operation opens the database anew. Replaying lives in outboxReplay.ts; it listens
 * through `onQueued` for entries added while the page is online.
 */

import type { WriteBase } from "./writeBases";

export const OUTBOX_DB = "quelvo-mobile";
export const OUTBOX_STORE = "outbox";

/** Body of a queued PUT: the text and its content type. */
export interface QueuedText {
  __text: string;
  __ct: string;
}

export interface OutboxEntry {
  id?: number;
  /** Request path as the caller passed it, without the API base. */
  endpoint: string;
  /** POST: the body value itself (structured, not JSON text); PUT: a `QueuedText`. */
  payload: unknown;
  mutation_id: string;
  kind: "json";
  method: "POST" | "PUT";
  content_type: string;
  /** Active organisation when the write was made, so a replay after a switch still goes to it. */
  org: string | null;
  enqueued_at: number;
  attempts: number;
  /**
   * A text write's base (writeBases.ts): the replay first reads the file and sends the text only
   * when the service holds a text its writer knew. Entries queued by older versions have none.
   */
  base?: WriteBase;
  /** Where the replay keeps this entry's text when the file changed elsewhere, once chosen, and that write's mutation id. */
  copy?: { path: string; mutation_id: string };
}

export type NewOutboxEntry = Omit<OutboxEntry, "id" | "enqueued_at" | "attempts" | "copy">;

function idbFactory(): IDBFactory {
  if (typeof indexedDB === "undefined") throw new Error("IndexedDB is not available");
  return indexedDB;
}

function openOutbox(factory: IDBFactory): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const req = factory.open(OUTBOX_DB, 1);
    req.onupgradeneeded = () => {
      const db = req.result;
      if (!db.objectStoreNames.contains(OUTBOX_STORE)) {
        db.createObjectStore(OUTBOX_STORE, { keyPath: "id", autoIncrement: true });
      }
    };
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error ?? new Error("cannot open the outbox"));
    req.onblocked = () => reject(new Error("the outbox database is blocked"));
  });
}

/** Runs one request in its own transaction and resolves with its result once the transaction has committed. */
async function inStore<T>(
  mode: IDBTransactionMode,
  makeRequest: (store: IDBObjectStore) => IDBRequest<T> | null,
  factory: IDBFactory,
): Promise<T | undefined> {
  const db = await openOutbox(factory);
  try {
    return await new Promise<T | undefined>((resolve, reject) => {
      const tx = db.transaction(OUTBOX_STORE, mode);
      const req = makeRequest(tx.objectStore(OUTBOX_STORE));
      tx.oncomplete = () => resolve(req ? req.result : undefined);
      tx.onerror = () => reject(tx.error ?? req?.error ?? new Error("outbox transaction failed"));
      tx.onabort = () => reject(tx.error ?? new Error("outbox transaction aborted"));
    });
  } finally {
    db.close();
  }
}

const queuedListeners = new Set<() => void>();

/** Calls `listener` after each entry this page adds; returns the unsubscribe operation. */
export function onQueued(listener: () => void): () => void {
  queuedListeners.add(listener);
  return () => void queuedListeners.delete(listener);
}

/**
 * Queues a write, coalescing with what already waits: an entry with the same mutation id is
 * the same write (nothing is added and its id comes back), and a PUT replaces every earlier
 * queued PUT of the same target by the same writer, since only a writer's latest text
 * matters. Another writer's text (another tab's editor) is another change and stays queued:
 * replayed in order, the later one is checked against the earlier one's text on the service.
 * The replaced entries are deleted and the new one goes to the end, so a replay that already
 * sent an old entry can never drop the newer text with it.
 */
export async function enqueue(entry: NewOutboxEntry, factory: IDBFactory = idbFactory()): Promise<number> {
  const record = { ...entry, enqueued_at: Date.now(), attempts: 0 };
  const db = await openOutbox(factory);
  let id: number;
  try {
    id = await new Promise<number>((resolve, reject) => {
      const tx = db.transaction(OUTBOX_STORE, "readwrite");
      const store = tx.objectStore(OUTBOX_STORE);
      let result = 0;
      const all = store.getAll();
      all.onsuccess = () => {
        const waiting = all.result as OutboxEntry[];
        const same = waiting.find((e) => e.mutation_id === entry.mutation_id && sameTarget(e, targetOf(entry)));
        if (same?.id !== undefined) {
          result = same.id;
          return;
        }
        if (entry.method === "PUT") {
          for (const old of waiting) {
            if (old.id !== undefined && sameTarget(old, targetOf(entry)) && sameWriter(old, entry)) store.delete(old.id);
          }
        }
        const added = store.add(record);
        added.onsuccess = () => {
          result = Number(added.result);
        };
      };
      tx.oncomplete = () => resolve(result);
      tx.onerror = () => reject(tx.error ?? new Error("outbox transaction failed"));
      tx.onabort = () => reject(tx.error ?? new Error("outbox transaction aborted"));
    });
  } finally {
    db.close();
  }
  for (const listener of queuedListeners) listener();
  return id;
}

/** The editor that queued an entry, as its base names it; null for writes without one (their own kind of writer). */
function writerOf(entry: NewOutboxEntry): string | null {
  const writer = (entry.base as { writer?: unknown } | undefined)?.writer;
  return typeof writer === "string" && writer !== "" ? writer : null;
}

function sameWriter(a: NewOutboxEntry, b: NewOutboxEntry): boolean {
  return writerOf(a) === writerOf(b);
}

function targetOf(entry: NewOutboxEntry): WriteTarget {
  return { method: entry.method, endpoint: entry.endpoint, org: entry.org };
}

/** The target a write changes: its method, path and organisation. */
export interface WriteTarget {
  method: "POST" | "PUT";
  endpoint: string;
  org: string | null;
}

export function sameTarget(entry: OutboxEntry, target: WriteTarget): boolean {
  return entry.method === target.method && entry.endpoint === target.endpoint && (entry.org ?? null) === target.org;
}

/** Whether writes to the target still wait in the outbox (an unreadable outbox holds none). */
export async function hasQueuedFor(target: WriteTarget, factory?: IDBFactory): Promise<boolean> {
  try {
    return (await list(factory ?? idbFactory())).some((entry) => sameTarget(entry, target));
  } catch {
    return false;
  }
}

/** All entries in key order, which is the order they were queued. */
export async function list(factory: IDBFactory = idbFactory()): Promise<OutboxEntry[]> {
  return ((await inStore("readonly", (store) => store.getAll(), factory)) ?? []) as OutboxEntry[];
}

export async function drop(id: number, factory: IDBFactory = idbFactory()): Promise<void> {
  await inStore("readwrite", (store) => store.delete(id), factory);
}

/**
 * Stores the entry again with one more attempt, unless it is gone: a newer text of the same
 * target may have replaced it while it was being sent, and must not be overtaken by it again.
 */
export async function bump(entry: OutboxEntry, factory: IDBFactory = idbFactory()): Promise<void> {
  if (entry.id === undefined) return;
  const next = { ...entry, attempts: (entry.attempts ?? 0) + 1 };
  await inStore(
    "readwrite",
    (store) => {
      const stored = store.getKey(entry.id!);
      stored.onsuccess = () => {
        if (stored.result !== undefined) store.put(next);
      };
      return stored;
    },
    factory,
  );
}
