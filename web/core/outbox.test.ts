import "fake-indexeddb/auto";
import { beforeEach, describe, expect, it } from "vitest";
import { bump, drop, enqueue, list, OUTBOX_DB, type NewOutboxEntry } from "./outbox";

const write = (n: number): NewOutboxEntry => ({
  endpoint: `/api/mobile/notes?n=${n}`, payload: { n }, mutation_id: `m${n}`, kind: "json",
  method: "POST", content_type: "application/json", org: null,
});

const put = (path: string, text: string, id: string, org: string | null = null): NewOutboxEntry => ({
  endpoint: `/api/mobile/vault/file?path=${path}`, payload: { __text: text, __ct: "text/markdown" }, mutation_id: id,
  kind: "json", method: "PUT", content_type: "text/markdown", org,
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

  it("does not bring back an entry that was dropped or replaced while it was being sent", async () => {
    await enqueue(put("a.md", "A1", "p1"));
    const [sending] = await list();
    await enqueue(put("a.md", "A2", "p2"));
    await bump(sending!);
    await drop(2);
    await bump({ ...sending!, id: 2 });
    expect(await list()).toEqual([]);
  });
});

describe("outbox coalescing", () => {
  beforeEach(async () => {
    await new Promise<void>((resolve) => {
      const req = indexedDB.deleteDatabase(OUTBOX_DB);
      req.onsuccess = req.onerror = () => resolve();
    });
  });

  it("keeps only the latest queued text of a file, one entry per create, and leaves other targets alone", async () => {
    await enqueue(put("a.md", "A1", "p1"));
    await enqueue(write(1));
    await enqueue(put("b.md", "B1", "p2"));
    await enqueue(put("a.md", "A2", "p3"));
    await enqueue(put("a.md", "A-other-org", "p4", "org-2"));
    const again = await enqueue(write(1));
    await enqueue(put("a.md", "A3", "p5"));
    const entries = await list();
    expect(again).toBe(2);
    expect(entries.map((e) => [e.mutation_id, (e.payload as { __text?: string }).__text ?? null])).toEqual([
      ["m1", null], ["p2", "B1"], ["p4", "A-other-org"], ["p5", "A3"],
    ]);
  });

  it("a queued text replaces only an earlier text of the same writer: another tab's text of the same file stays queued", async () => {
    const by = (writer: string | undefined, text: string, id: string): NewOutboxEntry => ({
      ...put("a.md", text, id), base: { file: "a.md", prints: [], ...(writer ? { writer } : {}) },
    });
    await enqueue(put("a.md", "unnamed-1", "q1"));
    await enqueue(by("tab-a", "A1", "q2"));
    await enqueue(by("tab-b", "B1", "q3"));
    await enqueue(by("tab-a", "A2", "q4"));
    await enqueue(put("a.md", "unnamed-2", "q5"));
    expect((await list()).map((e) => (e.payload as { __text: string }).__text)).toEqual(["B1", "A2", "unnamed-2"]);
  });
});
