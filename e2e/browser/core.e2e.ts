// The client core against the local service in Chromium: what goes over the wire.
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { BrowserContext, Page } from "playwright-core";
import { startLocalService, type RunningService, type TokenReply } from "../../local-service/src/testing";
import { buildFixturePage, makeFixtureDist, openCorePage } from "./core-fixture/serve";

const ORG = "org-northwind";

let service: RunningService;
let dist: ReturnType<typeof makeFixtureDist>;
let context: BrowserContext;
let page: Page;
let closeProfile: (() => Promise<void>) | undefined;

beforeAll(async () => {
  dist = makeFixtureDist();
  service = await startLocalService({ dist: dist.dir });
  await buildFixturePage(dist.dir, service.port);
}, 60_000);

afterAll(async () => {
  await service?.stop();
  dist?.remove();
});

async function freshPage(options: { pinApiBase?: boolean } = {}): Promise<void> {
  service.reset();
  ({ context, page, close: closeProfile } = await openCorePage(service.appOrigin, options));
  service.clearLog();
}

afterEach(async () => {
  await closeProfile?.();
  closeProfile = undefined;
});

/** Signs the page in with tokens from the identity provider; `expiresIn` overrides the lifetime. */
async function signIn(expiresIn?: number): Promise<TokenReply> {
  const reply = service.issueTokens();
  const stored = expiresIn === undefined ? reply : { ...reply, expires_in: expiresIn };
  await page.evaluate(async ([r, org]) => {
    await window.__core.tokens.storeTokenReply(r);
    window.__core.orgs.setActiveOrg(org);
  }, [stored, ORG] as const);
  return reply;
}

const note = (title: string) => ({ title, body: `Body of ${title}`, folder: "notes" });

/** PUTs a text through the API client with a fresh mutation id and settles the outcome. */
function putText(path: string, text: string) {
  return page.evaluate(
    ([p, t]) => window.__core.settle(window.__core.api.apiPutText(p, t, undefined, window.__core.mutationId.newMutationId())),
    [path, text] as const,
  );
}

describe("requests on the wire", () => {
  it("carry the bearer token, the organisation and the mutation id, with CORS to the API host", async () => {
    await freshPage();
    const tokens = await signIn();
    const result = await page.evaluate(async (body) => {
      const { api, mutationId, settle } = window.__core;
      const id = mutationId.newMutationId();
      const me = await settle(api.apiGetJson("/api/mobile/me"));
      const created = await settle(api.apiPostJson("/api/mobile/notes", body, id));
      return { id, me, created };
    }, note("Wire check"));
    expect(result.me.ok).toBe(true);
    expect(result.created.ok).toBe(true);

    const [me] = service.requests("/api/mobile/me").filter((r) => r.method === "GET");
    expect(me!.host).toBe("m.localhost");
    expect(me!.headers["authorization"]).toBe(`Bearer ${tokens.access_token}`);
    expect(me!.headers["x-quelvo-active-org"]).toBe(ORG);
    expect(me!.headers["x-quelvo-mutation-id"]).toBeUndefined();

    const [post] = service.requests("/api/mobile/notes").filter((r) => r.method === "POST");
    expect(post!.headers["authorization"]).toBe(`Bearer ${tokens.access_token}`);
    expect(post!.headers["x-quelvo-active-org"]).toBe(ORG);
    expect(post!.headers["x-quelvo-mutation-id"]).toBe(result.id);
    expect(post!.headers["content-type"]).toBe("application/json");
    expect(JSON.parse(post!.body)).toEqual(note("Wire check"));
  });
});

describe("token refresh", () => {
  it("refreshes a token that is about to expire once for several parallel requests", async () => {
    await freshPage();
    const old = await signIn(30);
    const results = await page.evaluate(async () => {
      const { api, settle } = window.__core;
      return Promise.all([1, 2, 3].map(() => settle(api.apiGetJson("/api/mobile/me"))));
    });
    expect(results.map((r) => r.ok)).toEqual([true, true, true]);

    const refreshes = service.requests("/oauth2/token");
    expect(refreshes).toHaveLength(1);
    expect(refreshes[0]!.host).toBe("app.localhost");
    expect(Object.fromEntries(new URLSearchParams(refreshes[0]!.body))).toEqual({
      grant_type: "refresh_token", refresh_token: old.refresh_token, client_id: "quelvo-mobile",
    });
    const stored = await page.evaluate(async () => (await window.__core.tokens.readAccessRecord(window.__core.store))?.access);
    expect(stored).not.toBe(old.access_token);
    const bearers = service.requests("/api/mobile/me").filter((r) => r.method === "GET").map((r) => r.headers["authorization"]);
    expect(bearers).toEqual([`Bearer ${stored}`, `Bearer ${stored}`, `Bearer ${stored}`]);
  });

  it("refreshes once when two pages of the origin find the token expiring together (rotation with reuse detection)", async () => {
    await freshPage();
    const old = await signIn(30);
    service.idp({ rotateRefresh: true, detectRefreshReuse: true });
    const second = await context.newPage();
    await second.goto(`${service.appOrigin}/`);
    await second.waitForFunction(() => typeof window.__core === "object");
    service.clearLog();

    const ask = (p: Page) => p.evaluate(() => window.__core.settle(window.__core.api.apiGetJson("/api/mobile/me")));
    const results = await Promise.all([ask(page), ask(second), ask(page), ask(second)]);
    expect(results.map((r) => r.ok)).toEqual([true, true, true, true]);

    const refreshes = service.requests("/oauth2/token");
    expect(refreshes).toHaveLength(1);
    expect(new URLSearchParams(refreshes[0]!.body).get("refresh_token")).toBe(old.refresh_token);
    for (const me of service.requests("/api/mobile/me").filter((r) => r.method === "GET")) expect(me.status).toBe(200);
    // The grant is alive: the stored refresh token still refreshes.
    expect(await page.evaluate(() => window.__core.settle(window.__core.tokens.refreshTokens()))).toMatchObject({ ok: true });
  });

  it("keeps the session when the refresh is answered after the time limit (rotation with reuse detection)", async () => {
    await freshPage();
    const old = await signIn(30);
    service.idp({ rotateRefresh: true, detectRefreshReuse: true });
    service.fault({ method: "POST", path: "/oauth2/token", delayMs: 4_000, times: 1 });
    // A client of the page's core with a short wait; the page's own client shares its lock.
    const outcome = await page.evaluate(async () => {
      const { api, settle, store, tokens } = window.__core;
      const impatient = tokens.createTokenClient({
        store: () => store, fetch: (input, init) => fetch(input, init), now: () => Date.now(),
        refreshBase: tokens.refreshBase, exclusive: tokens.originLock, timeLimitMs: 200,
      });
      const first = await impatient.getAccessToken();
      // A request made meanwhile waits for the refresh under way and sends what it stored.
      const me = await settle(api.apiGetJson("/api/mobile/me"));
      return { first, me, stored: (await tokens.readAccessRecord(store))?.access, refresh: await store.get(tokens.TokenKeys.refresh) };
    });
    expect(outcome.first).toBeNull();
    expect(outcome.me).toMatchObject({ ok: true });

    const refreshes = service.requests("/oauth2/token");
    expect(refreshes.map((r) => [new URLSearchParams(r.body).get("refresh_token"), r.status])).toEqual([[old.refresh_token, 200]]);
    expect(outcome.stored).not.toBe(old.access_token);
    expect(outcome.refresh).not.toBe(old.refresh_token);
    const [me] = service.requests("/api/mobile/me").filter((r) => r.method === "GET");
    expect(me!.headers["authorization"]).toBe(`Bearer ${outcome.stored}`);

    // The grant is alive: the next refresh sends the rotated token and succeeds.
    expect(await page.evaluate(() => window.__core.settle(window.__core.tokens.refreshTokens()))).toMatchObject({ ok: true });
    const next = service.requests("/oauth2/token").at(-1)!;
    expect([new URLSearchParams(next.body).get("refresh_token"), next.status]).toEqual([outcome.refresh, 200]);
  });

  it("goes on without a bearer token when the refresh is refused, keeping the stored tokens", async () => {
    await freshPage();
    const old = await signIn(30);
    service.idp({ refuseRefresh: true });
    const result = await page.evaluate(async () => {
      const { api, settle, store, tokens } = window.__core;
      const me = await settle(api.apiGetJson("/api/mobile/me"));
      return { me, access: (await tokens.readAccessRecord(store))?.access, refresh: await store.get(tokens.TokenKeys.refresh) };
    });
    expect(result.me).toMatchObject({ ok: false, error: { kind: "ApiError", status: 401 } });
    expect(result.access).toBe(old.access_token);
    expect(result.refresh).toBe(old.refresh_token);
    const [me] = service.requests("/api/mobile/me").filter((r) => r.method === "GET");
    expect(me!.headers["authorization"]).toBeUndefined();
  });
});

describe("offline outbox", () => {
  it("queues a write made offline and delivers it once when the browser is back online", async () => {
    await freshPage();
    await signIn();
    await page.evaluate(() => window.__core.session.checkSession());
    expect(await page.evaluate(() => window.__core.authState())).toBe("authed");

    await context.setOffline(true);
    const queued = await page.evaluate(async (body) => {
      const { api, mutationId, outbox, settle } = window.__core;
      const id = mutationId.newMutationId();
      const result = await settle(api.apiPostJson("/api/mobile/notes", body, id));
      return { id, result, entries: await outbox.list() };
    }, note("Written offline"));
    expect(queued.result).toMatchObject({ ok: false, error: { kind: "OfflineQueuedError", message: "offline_queued" } });
    expect(queued.entries).toHaveLength(1);
    expect(queued.entries[0]).toMatchObject({ method: "POST", mutation_id: queued.id, org: ORG, attempts: 0 });
    const posts = () => service.requests("/api/mobile/notes").filter((r) => r.method === "POST");
    expect(posts()).toHaveLength(0);

    await context.setOffline(false);
    await expect.poll(() => posts().length, { timeout: 10_000 }).toBe(1);
    await expect.poll(() => page.evaluate(() => window.__core.outbox.list().then((e) => e.length))).toBe(0);
    const [post] = posts();
    expect(post!.status).toBeGreaterThanOrEqual(200);
    expect(post!.status).toBeLessThan(300);
    expect(post!.headers["x-quelvo-mutation-id"]).toBe(queued.id);
    expect(post!.headers["x-quelvo-active-org"]).toBe(ORG);
    expect(JSON.parse(post!.body)).toEqual(note("Written offline"));

    // Another pass finds nothing to send.
    await page.evaluate(() => window.__core.outboxReplay.replayOutbox());
    expect(posts()).toHaveLength(1);
  });

  it("never lets an older queued write land after a newer one to the same file", async () => {
    await freshPage();
    await signIn();
    await page.evaluate(() => window.__core.session.checkSession());
    const path = "/api/mobile/vault/file?path=notes%2Fordering.md";
    const put = (text: string) => putText(path, text);

    await context.setOffline(true);
    expect(await put("old text")).toMatchObject({ ok: false, error: { message: "offline_queued" } });
    // The first replay meets a passing outage and keeps the entry.
    service.fault({ path: "/api/mobile/vault/file", method: "PUT", status: 503, times: 1 });
    await context.setOffline(false);
    const puts = () => service.requests("/api/mobile/vault/file").filter((r) => r.method === "PUT");
    await expect.poll(() => puts().map((r) => r.status), { timeout: 10_000 }).toEqual([503]);

    // A newer save while the old one waits.
    await put("new text");
    await page.evaluate(() => window.__core.outboxReplay.replayOutbox());
    await expect.poll(() => page.evaluate(() => window.__core.outbox.list().then((e) => e.length)), { timeout: 15_000 }).toBe(0);

    const saved = puts().filter((r) => (r.status ?? 0) >= 200 && (r.status ?? 0) < 300).map((r) => r.body);
    expect(saved.at(-1)).toBe("new text");
    // The newer text replaced the waiting one: only it is sent.
    expect(saved).toEqual(["new text"]);
    const text = await page.evaluate((p) => window.__core.api.apiGetRaw(p).then((r) => r.text()), path);
    expect(text).toBe("new text");
  });

  it("tries a kept write again by itself while online, pausing longer each time", async () => {
    await freshPage();
    await signIn();
    await page.evaluate(() => window.__core.session.checkSession());
    await context.setOffline(true);
    await putText("/api/mobile/vault/file?path=notes%2Fretry.md", "x");
    service.fault({ path: "/api/mobile/vault/file", method: "PUT", status: 503, times: 2 });
    await context.setOffline(false);
    const statuses = () => service.requests("/api/mobile/vault/file").filter((r) => r.method === "PUT").map((r) => r.status);
    await expect.poll(statuses, { timeout: 20_000, interval: 200 }).toEqual([503, 503, 201]);
    const [first, second, third] = service.requests("/api/mobile/vault/file").filter((r) => r.method === "PUT").map((r) => Date.parse(r.time));
    expect(second! - first!).toBeGreaterThanOrEqual(1_000);
    expect(third! - second!).toBeGreaterThan(second! - first!);
    expect(await page.evaluate(() => window.__core.outbox.list())).toEqual([]);
  });

  it("reports a queued write the service refuses for good, naming it", async () => {
    await freshPage();
    await signIn();
    await page.evaluate(() => {
      const w = window as unknown as { __refused: unknown[] };
      w.__refused = [];
      window.__core.outboxReplay.onWritesRefused((writes) => w.__refused.push(...writes));
    });
    await context.setOffline(true);
    await putText("/api/mobile/vault/file?path=notes%2Frefused.md", "x");
    service.fault({ path: "/api/mobile/vault/file", method: "PUT", status: 409, times: 1 });
    await context.setOffline(false);
    await page.evaluate(() => window.__core.outboxReplay.replayOutbox());
    const refused = await page.evaluate(() => (window as unknown as { __refused: Array<{ endpoint: string }> }).__refused);
    expect(refused).toMatchObject([{ method: "PUT", status: 409 }]);
    expect(await page.evaluate((w) => window.__core.outboxReplay.refusedWritesText(w), refused as never)).toBe(
      "Not saved: notes/refused.md (the service refused the change)",
    );
    expect(await page.evaluate(() => window.__core.outbox.list())).toEqual([]);
  });

  it("does not queue a write refused with 429, and reports the Retry-After wait", async () => {
    await freshPage();
    await signIn();
    service.fault({ path: "/api/mobile/notes", method: "POST", status: 429, retryAfter: "120", times: 1 });
    const result = await page.evaluate(async (body) => {
      const { api, mutationId, outbox, settle } = window.__core;
      const sent = await settle(api.apiPostJson("/api/mobile/notes", body, mutationId.newMutationId()));
      return { sent, entries: await outbox.list() };
    }, note("Too fast"));
    expect(result.sent).toMatchObject({ ok: false, error: { name: "RateLimitError", retryAfterMs: 120_000 } });
    expect(result.entries).toEqual([]);
  });
});

describe("event streams over the wire", () => {
  const question = { prompt: "What is in the vault about onboarding?" };

  it.each([
    ["LF framing in whole events", {}],
    ["CRLF framing in 7-byte pieces", { crlf: true, chunkSize: 7 }],
  ])("reads every event with %s", async (_name, framing) => {
    await freshPage();
    await signIn();
    if (Object.keys(framing).length > 0) service.fault({ path: "/api/desktop/chat", method: "POST", ...framing });
    const events = await page.evaluate((body) => window.__core.collectStream("/api/desktop/chat", body), question);
    const parsed = events.map((e) => JSON.parse(e) as { done?: boolean });
    expect(parsed.length).toBeGreaterThan(2);
    expect(parsed.at(-1)!.done).toBe(true);
  });
});

describe("session check on the hosted page (API on the page's own origin)", () => {
  it.each([
    ["with the console's cookie it is authed and loads the organisations", true, "authed", 2],
    ["without a cookie or token it is anon", false, "anon", 0],
  ])("%s", async (_name, withCookie, expected, orgCount) => {
    await freshPage({ pinApiBase: true });
    if (withCookie) {
      const { name, value } = service.cookieSession();
      await context.addCookies([{ name, value, url: service.appOrigin }]);
    }
    const state = await page.evaluate(async () => {
      await window.__core.session.checkSession();
      return { auth: window.__core.authState(), orgs: window.__core.orgs.orgList.value.length };
    });
    expect(state).toEqual({ auth: expected, orgs: orgCount });
    for (const r of service.requests("/api/mobile/me")) expect(r.headers["authorization"]).toBeUndefined();
    expect(service.requests("/api/mobile/me").length).toBeGreaterThan(0);
  });
});
