import { describe, expect, it, vi } from "vitest";

vi.mock("./tokens", () => ({ getAccessToken: async () => "tok" }));

import type { OutboxEntry } from "./outbox";
import {
  refusedWritesText, replayPass, replayRequest, replayVerdict, retryDelayMs, writeTargetName, type RefusedWrite, type ReplayDeps,
} from "./outboxReplay";

function entry(id: number, over: Partial<OutboxEntry> = {}): OutboxEntry {
  return {
    id, endpoint: `/api/mobile/notes?n=${id}`, payload: { n: id }, mutation_id: `mid-${id}`, kind: "json",
    method: "POST", content_type: "application/json", org: "o1", enqueued_at: 0, attempts: 0, ...over,
  };
}

function fakeOutbox(entries: OutboxEntry[], outcomes: Array<number | Error>) {
  const kept = new Map(entries.map((e) => [e.id!, e]));
  const fetchMock = vi.fn<typeof fetch>(async () => {
    const next = outcomes.shift();
    if (next === undefined || next instanceof Error) throw next ?? new Error("no outcome");
    return new Response(null, { status: next });
  });
  const reports: RefusedWrite[][] = [];
  const deps: ReplayDeps = {
    list: async () => [...kept.values()],
    drop: async (id) => void kept.delete(id),
    bump: async (e) => void kept.set(e.id!, { ...e, attempts: e.attempts + 1 }),
    fetch: fetchMock,
    token: async () => "tok",
    refused: (writes) => void reports.push(writes),
  };
  return { kept, fetchMock, deps, reports };
}

describe("outbox replay", () => {
  it.each([
    [200, "drop"], [201, "drop"], [204, "drop"],
    [400, "drop"], [403, "drop"], [404, "drop"], [409, "drop"], [422, "drop"],
    [401, "keep"], [408, "keep"], [425, "keep"], [429, "keep"],
    [500, "keep"], [502, "keep"], [503, "keep"], [302, "keep"],
  ])("status %d: %s", (status, verdict) => {
    expect(replayVerdict(status)).toBe(verdict);
  });

  it("re-sends a write with its original method, content type, organisation and mutation id", () => {
    const put = replayRequest(
      entry(3, { method: "PUT", endpoint: "/api/mobile/planner/d", payload: { __text: "- x", __ct: "text/plain" }, content_type: "text/plain", org: "o9" }),
      "tok",
    );
    expect(put.url).toBe("/api/mobile/planner/d");
    expect(put.init).toEqual({
      method: "PUT", body: "- x", credentials: "include",
      headers: { "Content-Type": "text/plain", Accept: "application/json", "X-Quelvo-Mutation-Id": "mid-3", Authorization: "Bearer tok", "X-Quelvo-Active-Org": "o9" },
    });
    const post = replayRequest(entry(4, { org: null }), null);
    expect(post.init.body).toBe('{"n":4}');
    expect(post.init.headers).toEqual({ "Content-Type": "application/json", Accept: "application/json", "X-Quelvo-Mutation-Id": "mid-4" });
  });

  it("reads the method of an entry queued without one from its payload", () => {
    const legacy = { ...entry(5, { payload: { __text: "t", __ct: "text/markdown" } }) } as Partial<OutboxEntry>;
    delete legacy.method;
    delete legacy.content_type;
    const { init } = replayRequest(legacy as OutboxEntry, null);
    expect(init.method).toBe("PUT");
    expect((init.headers as Record<string, string>)["Content-Type"]).toBe("text/markdown");
  });

  it("sends entries in id order and drops delivered and permanently refused ones, reporting those once", async () => {
    const { kept, fetchMock, deps, reports } = fakeOutbox([entry(3), entry(1), entry(2), entry(4)], [200, 404, 201, 409]);
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    expect(await replayPass(deps)).toEqual({ delivered: 2, dropped: 2, kept: 0 });
    expect(fetchMock.mock.calls.map(([url]) => url)).toEqual([
      "/api/mobile/notes?n=1", "/api/mobile/notes?n=2", "/api/mobile/notes?n=3", "/api/mobile/notes?n=4",
    ]);
    expect(kept.size).toBe(0);
    expect(reports).toEqual([[
      { method: "POST", endpoint: "/api/mobile/notes?n=2", status: 404 },
      { method: "POST", endpoint: "/api/mobile/notes?n=4", status: 409 },
    ]]);
  });

  it("also sends what is queued while the pass runs", async () => {
    const { kept, fetchMock, deps, reports } = fakeOutbox([entry(1)], [200, 200]);
    fetchMock.mockImplementationOnce(async () => {
      kept.set(2, entry(2));
      return new Response(null, { status: 200 });
    });
    expect(await replayPass(deps)).toEqual({ delivered: 2, dropped: 0, kept: 0 });
    expect(kept.size).toBe(0);
    expect(reports).toEqual([]);
  });

  it.each([
    ["a server error", 503],
    ["no reply at all", new TypeError("Failed to fetch")],
  ])("keeps an entry after %s with one more attempt and stops so later writes wait", async (_name, outcome) => {
    const { kept, fetchMock, deps } = fakeOutbox([entry(1), entry(2), entry(3)], [200, outcome, 200]);
    expect(await replayPass(deps)).toEqual({ delivered: 1, dropped: 0, kept: 1 });
    expect(fetchMock).toHaveBeenCalledTimes(2);
    expect([...kept.keys()]).toEqual([2, 3]);
    expect(kept.get(2)!.attempts).toBe(1);
    expect(kept.get(3)!.attempts).toBe(0);
  });
});

describe("what a person is told", () => {
  it.each([
    ["/api/mobile/vault/file?path=notes%2Fday%201.md", "notes/day 1.md"],
    ["/api/mobile/planner/2026-06-01", "planner/2026-06-01"],
    ["/api/mobile/meetings/m1/notes", "meetings/m1/notes"],
    ["/api/mobile/notes", "notes"],
    ["/elsewhere?x=1", "/elsewhere"],
  ])("the target of %s is %s", (endpoint, name) => {
    expect(writeTargetName(endpoint)).toBe(name);
  });

  it("names every refused target once", () => {
    const w = (endpoint: string): RefusedWrite => ({ method: "PUT", endpoint, status: 409 });
    expect(refusedWritesText([w("/api/mobile/planner/d")])).toBe("Not saved: planner/d (the service refused the change)");
    expect(refusedWritesText([w("/api/mobile/planner/d"), w("/api/mobile/planner/d"), w("/api/mobile/notes")])).toBe(
      "Not saved: planner/d, notes (the service refused these changes)",
    );
  });

  it.each([[1, 2_000], [2, 4_000], [3, 8_000], [8, 256_000], [9, 300_000], [40, 300_000]])(
    "after %d failed passes the next try waits %d ms",
    (failures, ms) => {
      expect(retryDelayMs(failures)).toBe(ms);
    },
  );
});
