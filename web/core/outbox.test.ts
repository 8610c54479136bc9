import "fake-indexeddb/auto";
import { beforeEach, describe, expect, it } from "vitest";
import { bump, drop, enqueue, list, OUTBOX_DB, type NewOutboxEntry } from "./outbox";

const write = (n: number): NewOutboxEntry => ({
  endpoint: `/api/mobile/notes?n=${n}`, payload: { n }, mutation_id: `m${n}`, kind: "json",
  method: "POST", content_type: "application/json", org: null,
});

describe("outbox store", () => {
  beforeEach(async () => {
    await new Promise<void>((resolve) => {
      const req = indexedDB.deleteDatabase(OUTBOX_DB);
      req.onsuccess = req.onerror = () => resolve();
    });
  });

  it("keeps entries across connections in the order they were queued", async () => {
    const ids = [await enqueue(write(1)), await enqueue(write(2)), await enqueue(write(3))];
    expect(ids).toEqual([1, 2, 3]);
    const entries = await list();
    expect(entries.map((e) => e.mutation_id)).toEqual(["m1", "m2", "m3"]);
    expect(entries.every((e) => e.attempts === 0 && typeof e.enqueued_at === "number")).toBe(true);
  });

  it("bumps the attempt count of a stored entry and drops by id", async () => {
    await enqueue(write(1));
    await enqueue(write(2));
    const [first] = await list();
    await bump(first!);
    await bump({ ...first!, attempts: undefined as unknown as number });
    await bump({ ...first!, id: undefined });
    expect((await list()).map((e) => [e.id, e.attempts])).toEqual([[1, 1], [2, 0]]);
    await drop(1);
    expect((await list()).map((e) => e.id)).toEqual([2]);
  });
});
