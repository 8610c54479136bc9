import { describe, expect, it, vi } from "vitest";

vi.mock("./tokens", () => ({ getAccessToken: async () => "tok" }));

import { textPrint } from "./keptWrites";
import type { OutboxEntry } from "./outbox";
import {
  refusedWritesText, relayedNewsFromMessage, replayPass, replayRequest, replayVerdict, retryDelayMs, writeTargetName, type CopiedWrite, type DeliveredWrite,
  type RefusedWrite, type ReplayDeps,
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

describe("replaying a text write over a file that may have changed elsewhere", () => {
  const NOTE = "notes/plan.md";
  const noteEndpoint = (path: string) => `/api/mobile/vault/file?path=${encodeURIComponent(path)}`;

  /** A service holding vault files, answering reads and writes of them; `down` answers 503 to the requests it names ("PUT <path>"). */
  function vaultService(files: Record<string, string>) {
    const held = new Map(Object.entries(files));
    const down = new Set<string>();
    const log: string[] = [];
    const fetchMock = vi.fn<typeof fetch>(async (input, init) => {
      const url = new URL(String(input), "http://m.test");
      const path = url.searchParams.get("path") ?? "";
      const method = init?.method ?? "GET";
      log.push(`${method} ${path}`);
      if (down.has(`${method} ${path}`)) return new Response("down", { status: 503 });
      if (method === "GET") return held.has(path) ? new Response(held.get(path)) : new Response("no file", { status: 404 });
      held.set(path, String(init?.body));
      return new Response("{}", { status: 200 });
    });
    return { held, down, log, fetchMock };
  }

  function queuedText(text: string, base?: { prints: string[] }): OutboxEntry {
    return entry(1, {
      method: "PUT", endpoint: noteEndpoint(NOTE), payload: { __text: text, __ct: "text/markdown" }, content_type: "text/markdown",
      ...(base ? { base: { file: NOTE, prints: base.prints } } : {}),
    });
  }

  function replayer(service: ReturnType<typeof vaultService>, queued: OutboxEntry) {
    const outbox = new Map([[queued.id!, queued]]);
    const delivered: DeliveredWrite[] = [];
    const copied: CopiedWrite[] = [];
    const settled: string[] = [];
    const deps: ReplayDeps = {
      list: async () => [...outbox.values()],
      drop: async (id) => void outbox.delete(id),
      bump: async (e) => void outbox.set(e.id!, { ...e, attempts: e.attempts + 1 }),
      fetch: service.fetchMock,
      token: async () => "tok",
      refused: () => undefined,
      delivered: (w) => void delivered.push(w),
      copied: (w) => void copied.push(w),
      settled: (_endpoint, text) => void settled.push(text),
    };
    return { outbox, delivered, copied, settled, deps };
  }

  const BASE = "# Plan\n";
  const MINE = "# Plan\n- typed offline\n";
  const THEIRS = "# Plan\n- written on the phone\n";

  it.each([
    {
      name: "the service still holds the text it was written on: the text is sent",
      service: BASE, base: [BASE], sent: ["GET notes/plan.md", "PUT notes/plan.md"], note: MINE, copy: null, report: { delivered: 1, dropped: 0, kept: 0 },
    },
    {
      name: "the service already holds the queued text (the first try landed): nothing is sent",
      service: MINE, base: [BASE, MINE], sent: ["GET notes/plan.md"], note: MINE, copy: null, report: { delivered: 1, dropped: 0, kept: 0 },
    },
    {
      name: "the service holds a text sent before by the same writer: the newer text is sent",
      service: "# Plan\n- typed", base: [BASE, "# Plan\n- typed"], sent: ["GET notes/plan.md", "PUT notes/plan.md"], note: MINE, copy: null,
      report: { delivered: 1, dropped: 0, kept: 0 },
    },
    {
      name: "the file changed elsewhere: it is not overwritten, the queued text goes to a copy",
      service: THEIRS, base: [BASE], sent: ["GET notes/plan.md", "GET notes/plan-conflict.md", "PUT notes/plan-conflict.md"], note: THEIRS,
      copy: "notes/plan-conflict.md", report: { delivered: 0, dropped: 1, kept: 0 },
    },
    {
      name: "an entry queued by an older version (no base) is sent as before",
      service: THEIRS, base: null, sent: ["PUT notes/plan.md"], note: MINE, copy: null, report: { delivered: 1, dropped: 0, kept: 0 },
    },
  ])("$name", async ({ service: onService, base, sent, note, copy, report }) => {
    const service = vaultService({ [NOTE]: onService });
    const queued = queuedText(MINE, base ? { prints: base.map(textPrint) } : undefined);
    const run = replayer(service, queued);
    expect(await replayPass(run.deps)).toEqual(report);
    expect(service.log).toEqual(sent);
    expect(service.held.get(NOTE)).toBe(note);
    expect(run.outbox.size).toBe(0);
    if (copy) {
      expect(service.held.get(copy)).toBe(MINE);
      expect(run.copied).toEqual([{ endpoint: noteEndpoint(NOTE), mutationId: "mid-1", text: MINE, theirs: THEIRS, copy }]);
      expect(run.delivered).toEqual([]);
    } else {
      expect(run.copied).toEqual([]);
      expect(run.delivered.map((w) => w.text)).toEqual([MINE]);
    }
    expect(run.settled).toEqual([MINE]);
  });

  it("a copy takes the next free name, and a copy write cut short is repeated at the same name with the same mutation id", async () => {
    const service = vaultService({ [NOTE]: THEIRS, "notes/plan-conflict.md": "an older copy" });
    service.down.add("PUT notes/plan-conflict-2.md");
    const run = replayer(service, queuedText(MINE, { prints: [textPrint(BASE)] }));
    expect(await replayPass(run.deps)).toEqual({ delivered: 0, dropped: 0, kept: 1 });
    const kept = run.outbox.get(1)!;
    expect(kept.copy?.path).toBe("notes/plan-conflict-2.md");
    // The first answer was lost; the service comes back and a file appeared at the next name meanwhile.
    service.down.clear();
    service.held.set("notes/plan-conflict-3.md", "someone else's");
    expect(await replayPass(run.deps)).toEqual({ delivered: 0, dropped: 1, kept: 0 });
    const copyPuts = service.fetchMock.mock.calls.filter(([, init]) => init?.method === "PUT");
    expect(copyPuts.map(([url]) => new URL(String(url), "http://m.test").searchParams.get("path"))).toEqual([
      "notes/plan-conflict-2.md", "notes/plan-conflict-2.md",
    ]);
    expect(new Set(copyPuts.map(([, init]) => (init!.headers as Record<string, string>)["X-Quelvo-Mutation-Id"])).size).toBe(1);
    expect(service.held.get(NOTE)).toBe(THEIRS);
    expect(service.held.get("notes/plan-conflict-2.md")).toBe(MINE);
    expect(run.copied.map((w) => w.copy)).toEqual(["notes/plan-conflict-2.md"]);
  });

  it("a file that cannot be read now keeps the write for later, unsent", async () => {
    const service = vaultService({ [NOTE]: BASE });
    service.down.add(`GET ${NOTE}`);
    const run = replayer(service, queuedText(MINE, { prints: [textPrint(BASE)] }));
    expect(await replayPass(run.deps)).toEqual({ delivered: 0, dropped: 0, kept: 1 });
    expect(service.log).toEqual(["GET notes/plan.md"]);
    expect(run.outbox.get(1)!.attempts).toBe(1);
  });

  it("the read goes to the write's organisation", async () => {
    const service = vaultService({ [NOTE]: BASE });
    const run = replayer(service, { ...queuedText(MINE, { prints: [textPrint(BASE)] }), org: "acme" });
    await replayPass(run.deps);
    const [url, init] = service.fetchMock.mock.calls[0]!;
    expect(String(url)).toBe("/api/mobile/vault/file?path=notes%2Fplan.md&org=acme");
    expect(init!.headers).toEqual({ Authorization: "Bearer tok", "X-Quelvo-Active-Org": "acme" });
  });
});

describe("news relayed from the page that replayed", () => {
  it.each([
    [{ endpoint: "/e", news: { kind: "delivered", text: "t" } }, { endpoint: "/e", news: { kind: "delivered", text: "t" } }],
    [{ endpoint: "/e", news: { kind: "copied", text: "t", theirs: "x", copy: "c.md", extra: 1 } }, { endpoint: "/e", news: { kind: "copied", text: "t", theirs: "x", copy: "c.md" } }],
    [{ endpoint: "/e", news: { kind: "copied", theirs: "x", copy: "c.md" } }, { endpoint: "/e", news: { kind: "copied", text: null, theirs: "x", copy: "c.md" } }],
    [{ endpoint: "/e", news: { kind: "refused", status: 403 } }, { endpoint: "/e", news: { kind: "refused", status: 403 } }],
    [{ endpoint: "/e", news: { kind: "copied", theirs: "x" } }, null],
    [{ endpoint: 7, news: { kind: "delivered", text: "t" } }, null],
    [{ endpoint: "/e", news: { kind: "erase" } }, null],
    ["/e", null],
    [null, null],
  ])("%j reads as %j", (data, expected) => {
    expect(relayedNewsFromMessage(data)).toEqual(expected);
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
