import "fake-indexeddb/auto";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const token = vi.hoisted(() => ({ value: "tok" as string | null }));
vi.mock("./tokens", () => ({ getAccessToken: async () => token.value }));

import {
  ApiError,
  apiDeleteJson,
  apiGetJson,
  apiGetRaw,
  apiHeaders,
  apiPatchJson,
  apiPostJson,
  apiPutText,
  computeApiBase,
  OfflineQueuedError,
  parseRetryAfter,
  RateLimitError,
} from "./api";
import { list, OUTBOX_DB } from "./outbox";

const NOW = Date.UTC(2026, 5, 1, 12, 0, 0);

describe("parseRetryAfter", () => {
  it.each([
    [undefined, 0],
    [null, 0],
    ["", 0],
    ["120", 120_000],
    [" 7 ", 7_000],
    ["600", 300_000],
    ["0", 0],
    ["-5", 0],
    ["1.5", 0],
    ["soon", 0],
    [new Date(NOW + 10_000).toUTCString(), 10_000],
    [new Date(NOW + 3_600_000).toUTCString(), 300_000],
    [new Date(NOW - 10_000).toUTCString(), 0],
  ])("%j gives %d ms", (value, expected) => {
    expect(parseRetryAfter(value, NOW)).toBe(expected);
  });
});

describe("computeApiBase", () => {
  const hosts = { serviceDomain: "q.io", appHost: "app.q.io", mobileApiHost: "m.q.io", consoleHost: "console.q.io", scheme: "https", port: 443 } as const;
  const local = { ...hosts, mobileApiHost: "m.localhost", scheme: "http", port: 8787 } as const;
  const pinned = (v: string | null) => () => v;
  it.each([
    ["no page", null, pinned("https://x"), hosts, ""],
    ["on the API host", "m.q.io", pinned("https://x"), hosts, ""],
    ["on the console host", "console.q.io", pinned("https://x"), hosts, ""],
    ["pinned base", "elsewhere", pinned("https://x"), hosts, "https://x"],
    ["no pinned base", "elsewhere", pinned(null), hosts, "https://m.q.io"],
    ["empty pinned base", "elsewhere", pinned(""), hosts, "https://m.q.io"],
    ["non-default port", "elsewhere", pinned(null), local, "http://m.localhost:8787"],
  ])("%s", (_name, hostname, read, h, expected) => {
    expect(computeApiBase(hostname, read, h)).toBe(expected);
  });
});

describe("API operations", () => {
  let fetchMock: ReturnType<typeof vi.fn<typeof fetch>>;
  let online = true;
  const storage = new Map<string, string>();

  beforeEach(async () => {
    token.value = "tok";
    online = true;
    storage.clear();
    fetchMock = vi.fn<typeof fetch>();
    vi.stubGlobal("fetch", fetchMock);
    vi.stubGlobal("navigator", { get onLine() { return online; } });
    vi.stubGlobal("window", {
      localStorage: {
        getItem: (k: string) => storage.get(k) ?? null,
        setItem: (k: string, v: string) => void storage.set(k, v),
        removeItem: (k: string) => void storage.delete(k),
      },
    });
    await new Promise<void>((resolve) => {
      const req = indexedDB.deleteDatabase(OUTBOX_DB);
      req.onsuccess = req.onerror = () => resolve();
    });
  });
  afterEach(() => vi.unstubAllGlobals());

  const reply = (status: number, body = "", headers: Record<string, string> = {}) =>
    fetchMock.mockResolvedValueOnce(new Response(status === 204 ? null : body, { status, headers }));
  const sent = (i = 0) => {
    const [url, init] = fetchMock.mock.calls[i]!;
    return { url, init: init!, headers: init!.headers as Record<string, string> };
  };

  it("sends bearer token and active organisation when present, nothing otherwise", async () => {
    storage.set("quelvo.active.org", "org 1");
    expect(await apiHeaders()).toEqual({ Authorization: "Bearer tok", "X-Quelvo-Active-Org": "org 1" });
    token.value = null;
    storage.set("quelvo.active.org", "");
    expect(await apiHeaders()).toEqual({});
  });

  it("sends each operation with its method, headers, body and cookies", async () => {
    storage.set("quelvo.active.org", "o1");
    reply(200, "{}");
    reply(200, "{}");
    reply(200, "{}");
    reply(200, "{}");
    reply(200, "{}");
    await apiGetJson("/api/mobile/me");
    await apiPostJson("/api/mobile/notes", { title: "t" }, "mid-1");
    await apiPutText("/api/mobile/vault/file?path=a.md", "# A");
    await apiPatchJson("/api/mobile/risks/1", { acked: true });
    await apiDeleteJson("/api/mobile/vault/file?path=a.md");
    const auth = { Authorization: "Bearer tok", "X-Quelvo-Active-Org": "o1" };
    const json = { "Content-Type": "application/json", Accept: "application/json" };
    const expected = [
      ["/api/mobile/me", "GET", { ...auth, Accept: "application/json" }, undefined],
      ["/api/mobile/notes", "POST", { ...auth, ...json, "X-Quelvo-Mutation-Id": "mid-1" }, '{"title":"t"}'],
      ["/api/mobile/vault/file?path=a.md", "PUT", { ...auth, "Content-Type": "text/markdown; charset=utf-8", Accept: "application/json" }, "# A"],
      ["/api/mobile/risks/1", "PATCH", { ...auth, ...json }, '{"acked":true}'],
      ["/api/mobile/vault/file?path=a.md", "DELETE", { ...auth, Accept: "application/json" }, undefined],
    ];
    expected.forEach(([url, method, headers, body], i) => {
      const s = sent(i);
      expect(s.url).toBe(url);
      expect(s.init.method).toBe(method);
      expect(s.headers).toEqual(headers);
      expect(s.init.body).toBe(body);
      expect(s.init.credentials).toBe("include");
    });
  });

  it("turns an empty 2xx reply into null", async () => {
    reply(204);
    reply(200, "");
    expect(await apiDeleteJson("/x")).toBeNull();
    expect(await apiPostJson("/x", {})).toBeNull();
  });

  it("fails on a 2xx reply that is not JSON", async () => {
    reply(200, "<html>");
    await expect(apiGetJson("/x")).rejects.toBeInstanceOf(SyntaxError);
  });

  it("builds ApiError from the whole reply, with the first 200 characters in the message", async () => {
    const text = "x".repeat(150) + "y".repeat(850);
    reply(500, text);
    const err = (await apiGetJson("/x").catch((e: unknown) => e)) as ApiError;
    expect(err).toBeInstanceOf(ApiError);
    expect(err.status).toBe(500);
    expect(err.payload).toBe(text);
    expect(err.message).toBe(`api 500: ${text.slice(0, 200)}`);
  });

  it("gives RateLimitError for 429 on POST and PUT, and ApiError on the other methods", async () => {
    reply(429, "slow", { "Retry-After": "120" });
    const post = await apiPostJson("/x", {}).catch((e: unknown) => e);
    expect(post).toBeInstanceOf(RateLimitError);
    expect(post).toMatchObject({ retryAfterMs: 120_000, payload: "slow", name: "RateLimitError", message: "rate_limited retry_after_ms=120000" });
    reply(429, "", {});
    await expect(apiPutText("/x", "t")).rejects.toMatchObject({ retryAfterMs: 0 });
    for (const call of [() => apiGetJson("/x"), () => apiPatchJson("/x", {}), () => apiDeleteJson("/x"), () => apiGetRaw("/x")]) {
      reply(429, "slow");
      await expect(call()).rejects.toMatchObject({ status: 429, constructor: ApiError });
    }
  });

  it("queues a write with a mutation id that cannot be sent while offline", async () => {
    online = false;
    storage.set("quelvo.active.org", "o1");
    fetchMock.mockRejectedValue(new TypeError("Failed to fetch"));
    const before = Date.now();
    await expect(apiPostJson("/api/mobile/notes", { title: "t" }, "mid-post")).rejects.toBeInstanceOf(OfflineQueuedError);
    await expect(apiPutText("/api/mobile/planner/2026-06-01", "- a", undefined, "mid-put")).rejects.toThrow("offline_queued");
    const entries = await list();
    expect(entries).toHaveLength(2);
    expect(entries[0]).toMatchObject({
      id: 1, endpoint: "/api/mobile/notes", payload: { title: "t" }, mutation_id: "mid-post",
      kind: "json", method: "POST", content_type: "application/json", org: "o1", attempts: 0,
    });
    expect(entries[0]!.enqueued_at).toBeGreaterThanOrEqual(before);
    expect(entries[1]).toMatchObject({
      endpoint: "/api/mobile/planner/2026-06-01", method: "PUT", kind: "json", mutation_id: "mid-put",
      payload: { __text: "- a", __ct: "text/markdown; charset=utf-8" }, content_type: "text/markdown; charset=utf-8",
    });
  });

  it("queues a write, even online, behind writes to the same target still in the outbox", async () => {
    storage.set("quelvo.active.org", "o1");
    online = false;
    fetchMock.mockRejectedValue(new TypeError("Failed to fetch"));
    const path = "/api/mobile/vault/file?path=notes%2Fa.md";
    await expect(apiPutText(path, "old", undefined, "m-old")).rejects.toBeInstanceOf(OfflineQueuedError);

    online = true;
    fetchMock.mockReset();
    fetchMock.mockImplementation(async () => new Response("{}", { status: 200 }));
    // Same target: queued behind, never sent past the older write (an id is made when the caller gave none).
    await expect(apiPutText(path, "new", undefined, "m-new")).rejects.toBeInstanceOf(OfflineQueuedError);
    await expect(apiPutText(path, "newer")).rejects.toBeInstanceOf(OfflineQueuedError);
    // Other targets (another path, method or organisation) go out at once.
    await apiPutText("/api/mobile/vault/file?path=notes%2Fb.md", "b", undefined, "m-b");
    await apiPostJson(path, {}, "m-post");
    storage.set("quelvo.active.org", "o2");
    await apiPutText(path, "other org", undefined, "m-o2");
    expect(fetchMock).toHaveBeenCalledTimes(3);

    const entries = await list();
    // Queued texts of one file coalesce: only the latest waits.
    expect(entries.map((e) => (e.payload as { __text: string }).__text)).toEqual(["newer"]);
    expect(entries[0]!.mutation_id).toMatch(/^[0-9a-f]{8}-/);
  });

  it.each([
    ["no mutation id", false, () => fetchMock.mockRejectedValueOnce(new TypeError("Failed to fetch")), undefined, TypeError],
    ["online", true, () => fetchMock.mockRejectedValueOnce(new TypeError("Failed to fetch")), "m", TypeError],
    ["a 503 reply", false, () => reply(503, "down"), "m", ApiError],
    ["a 429 reply", false, () => reply(429, "", { "Retry-After": "5" }), "m", RateLimitError],
  ])("does not queue a write that fails with %s", async (_name, isOnline, arrange, mutationId, errorType) => {
    online = isOnline;
    arrange();
    await expect(apiPostJson("/x", {}, mutationId)).rejects.toBeInstanceOf(errorType);
    expect(await list()).toEqual([]);
  });
});
