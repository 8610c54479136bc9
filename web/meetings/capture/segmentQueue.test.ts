import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiError, OfflineQueuedError } from "../../core/api";
import type { TranscriptSegment } from "../meetingRecords";
import { createSegmentQueue, segmentRetryDelayMs } from "./segmentQueue";

const line = (text: string): TranscriptSegment => ({ speaker: "Me", text, ts: 0 });

/** A service the test answers by hand: each post waits until the test settles it. */
function rig() {
  const posts: Array<{ text: string; id: string; settle: (error?: unknown) => void }> = [];
  const outbox = new Set<string>();
  let ids = 0;
  const kicks = vi.fn();
  const queue = createSegmentQueue({
    post: (segment, mutationId) =>
      new Promise((resolve, reject) => posts.push({ text: segment.text, id: mutationId, settle: (error) => (error ? reject(error) : resolve(null)) })),
    newMutationId: () => `mid-${++ids}`,
    outboxMutationIds: async () => new Set(outbox),
    kickOutbox: kicks,
    outboxCheckMs: 1_000,
  });
  const settleLast = async (error?: unknown) => {
    posts[posts.length - 1]!.settle(error);
    await vi.advanceTimersByTimeAsync(0);
  };
  return { queue, posts, outbox, kicks, settleLast };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("segment queue", () => {
  it("sends one segment at a time, in order, each with its own mutation id", async () => {
    const r = rig();
    r.queue.add(line("a"));
    r.queue.add(line("b"));
    expect(r.posts.map((p) => p.text)).toEqual(["a"]);
    expect(r.queue.unsent.value).toBe(2);
    await r.settleLast();
    expect(r.posts.map((p) => [p.text, p.id])).toEqual([
      ["a", "mid-1"],
      ["b", "mid-2"],
    ]);
    await r.settleLast();
    expect(r.queue.unsent.value).toBe(0);
  });

  it("retries a failed segment with the same mutation id after a growing pause, later ones waiting behind it", async () => {
    const r = rig();
    r.queue.add(line("a"));
    r.queue.add(line("b"));
    await r.settleLast(new ApiError(503, "busy"));
    await r.settleLast(new TypeError("Failed to fetch"));
    expect(r.posts).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(segmentRetryDelayMs(1));
    expect(r.posts.map((p) => p.id)).toEqual(["mid-1", "mid-1"]);
    await r.settleLast(new TypeError("Failed to fetch"));
    await vi.advanceTimersByTimeAsync(segmentRetryDelayMs(2) - 1);
    expect(r.posts).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    await r.settleLast();
    expect(r.posts.map((p) => [p.text, p.id])).toEqual([
      ["a", "mid-1"],
      ["a", "mid-1"],
      ["a", "mid-1"],
      ["b", "mid-2"],
    ]);
    expect(r.queue.unsent.value).toBe(1);
    await r.settleLast();
    expect(r.queue.unsent.value).toBe(0);
  });

  it("a segment put into the outbox counts as unsent until the outbox has delivered it", async () => {
    const r = rig();
    r.queue.add(line("offline"));
    r.outbox.add("mid-1");
    await r.settleLast(new OfflineQueuedError());
    expect(r.queue.unsent.value).toBe(1);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(r.posts).toHaveLength(1);
    expect(r.queue.unsent.value).toBe(1);
    r.outbox.delete("mid-1");
    await vi.advanceTimersByTimeAsync(1_000);
    expect(r.queue.unsent.value).toBe(0);
  });

  it("a segment the service refuses for good is dropped and counted as refused", async () => {
    const r = rig();
    r.queue.add(line("too much"));
    r.queue.add(line("next"));
    await r.settleLast(new ApiError(413, "transcript_full"));
    expect(r.queue.refused.value).toBe(1);
    expect(r.posts.map((p) => p.text)).toEqual(["too much", "next"]);
  });

  it("flush sends a segment waiting for its retry at once and resolves when all are delivered", async () => {
    const r = rig();
    r.queue.add(line("a"));
    await r.settleLast(new TypeError("Failed to fetch"));
    const flushed = r.queue.flush(10_000);
    expect(r.posts).toHaveLength(2);
    await r.settleLast();
    await expect(flushed).resolves.toBe(true);
  });

  it("flush gives up after its time limit, asks the outbox to send, and says something is left", async () => {
    const r = rig();
    r.queue.add(line("a"));
    r.outbox.add("mid-1");
    await r.settleLast(new OfflineQueuedError());
    const flushed = r.queue.flush(3_000);
    expect(r.kicks).toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(3_000);
    await expect(flushed).resolves.toBe(false);
  });
});
