import { afterEach, describe, expect, it, vi } from "vitest";
import type { SecureStore } from "./secureStore";
import {
  computeRefreshBase, createTokenClient, formatAccessRecord, parseAccessRecord, parseStoredExpiry, REFRESH_TIME_LIMIT_MS, TokenKeys,
  type ExclusiveRunner, type TokenDeps,
} from "./tokens";

const NOW = 1_800_000_000_000;

function memoryStore(initial: Record<string, string> = {}): SecureStore & { values: Map<string, string> } {
  const values = new Map(Object.entries(initial));
  return {
    values,
    get: async (k) => values.get(k) ?? null,
    set: async (k, v) => void values.set(k, v),
    delete: async (k) => void values.delete(k),
  };
}

/** The stored access record as text, for seeding a store. */
const record = (access: string, expiresAt: number) => formatAccessRecord({ access, expiresAt });
const storedRecord = (store: { values: Map<string, string> }) => parseAccessRecord(store.values.get(TokenKeys.accessRecord) ?? null);

function jsonReply(status: number, body: unknown): Response {
  return new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });
}

function setup(initial: Record<string, string>, reply: () => Response | Promise<Response> = () => jsonReply(200, { access_token: "fresh" })) {
  const store = memoryStore(initial);
  const fetchMock = vi.fn<typeof fetch>(async () => reply());
  const deps: TokenDeps = { store: () => store, fetch: fetchMock, now: () => NOW, refreshBase: "https://idp.test/base" };
  return { store, fetchMock, tokens: createTokenClient(deps) };
}

describe("getAccessToken", () => {
  it.each([
    ["59,999 ms left refreshes", String(NOW + 59_999), "fresh", 1],
    ["60,000 ms left uses the stored token", String(NOW + 60_000), "old", 0],
    ["no stored expiry refreshes", undefined, "fresh", 1],
    ["empty expiry refreshes", "", "fresh", 1],
    ["unreadable expiry counts as expired", "soon", "fresh", 1],
  ])("%s", async (_name, expiresAt, expected, requests) => {
    const initial: Record<string, string> = { [TokenKeys.access]: "old", [TokenKeys.refresh]: "r1" };
    if (expiresAt !== undefined) initial[TokenKeys.expiresAt] = expiresAt;
    const { tokens, fetchMock } = setup(initial);
    expect(await tokens.getAccessToken()).toBe(expected);
    expect(fetchMock).toHaveBeenCalledTimes(requests);
  });

  it("reads the token and its expiry in one store read", async () => {
    const { tokens, store, fetchMock } = setup({ [TokenKeys.accessRecord]: record("a", NOW + 120_000), [TokenKeys.refresh]: "r1" });
    const reads: string[] = [];
    const get = store.get;
    store.get = (key) => (reads.push(key), get(key));
    expect(await tokens.getAccessToken()).toBe("a");
    expect(reads).toEqual([TokenKeys.accessRecord]);
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it("reads values an earlier version stored as two keys, and replaces them by the record at the next token write", async () => {
    const { tokens, store } = setup({ [TokenKeys.access]: "old", [TokenKeys.refresh]: "r1", [TokenKeys.expiresAt]: String(NOW + 120_000) });
    expect(await tokens.getAccessToken()).toBe("old");
    await tokens.storeTokenReply({ access_token: "new", expires_in: 600 });
    expect(Object.fromEntries(store.values)).toEqual({ [TokenKeys.accessRecord]: record("new", NOW + 600_000), [TokenKeys.refresh]: "r1" });
    expect(await tokens.getAccessToken()).toBe("new");
  });

  it("gives null without an access token and never tries a refresh", async () => {
    const { tokens, fetchMock } = setup({ [TokenKeys.refresh]: "r1" });
    expect(await tokens.getAccessToken()).toBeNull();
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it("gives null when the refresh fails and keeps the old values", async () => {
    const { tokens, store } = setup(
      { [TokenKeys.access]: "old", [TokenKeys.refresh]: "r1", [TokenKeys.expiresAt]: "0" },
      () => new Response("nope", { status: 401 }),
    );
    expect(await tokens.getAccessToken()).toBeNull();
    expect(store.values.get(TokenKeys.access)).toBe("old");
    expect(store.values.get(TokenKeys.refresh)).toBe("r1");
  });

  it("shares one refresh among callers that find the token expiring at the same time", async () => {
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const { tokens, fetchMock, store } = setup(
      { [TokenKeys.access]: "old", [TokenKeys.refresh]: "r1", [TokenKeys.expiresAt]: "0" },
      async () => {
        await gate;
        return jsonReply(200, { access_token: "fresh", refresh_token: "r2" });
      },
    );
    const calls = Promise.all([tokens.getAccessToken(), tokens.getAccessToken(), tokens.refreshTokens()]);
    await vi.waitFor(() => expect(fetchMock).toHaveBeenCalledTimes(1));
    release();
    expect(await calls).toEqual(["fresh", "fresh", "fresh"]);
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(store.values.get(TokenKeys.refresh)).toBe("r2");
    // once settled, a later refresh is a new request
    await tokens.refreshTokens();
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });
});

describe("a token request answered after the time limit", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it("stops the waiting, not the request: the late reply is stored and no second refresh is sent meanwhile", async () => {
    vi.useFakeTimers();
    let answer!: (reply: Response) => void;
    const { tokens, fetchMock, store } = setup(
      { [TokenKeys.accessRecord]: record("old", 0), [TokenKeys.refresh]: "r1" },
      () => new Promise<Response>((resolve) => (answer = resolve)),
    );
    const first = tokens.getAccessToken();
    await vi.advanceTimersByTimeAsync(REFRESH_TIME_LIMIT_MS);
    expect(await first).toBeNull();
    expect(fetchMock.mock.calls[0]![1]!.signal).toBeUndefined();

    // Callers meanwhile join the request under way instead of sending the spent refresh token again.
    const second = tokens.getAccessToken();
    const explicit = tokens.refreshTokens();
    await vi.advanceTimersByTimeAsync(REFRESH_TIME_LIMIT_MS / 2);
    answer(jsonReply(200, { access_token: "fresh", refresh_token: "r2" }));
    expect(await second).toBe("fresh");
    expect(await explicit).toBe("fresh");
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(storedRecord(store)?.access).toBe("fresh");
    expect(store.values.get(TokenKeys.refresh)).toBe("r2");
  });

  it("keeps the lock until the request settles, and stores a reply that arrives after every caller gave up", async () => {
    vi.useFakeTimers();
    let held = false;
    let lockSignal: AbortSignal | undefined;
    const exclusive: ExclusiveRunner = async (work, signal) => {
      lockSignal = signal;
      held = true;
      try {
        return await work(false);
      } finally {
        held = false;
      }
    };
    let answer!: (reply: Response) => void;
    const store = memoryStore({ [TokenKeys.accessRecord]: record("old", 0), [TokenKeys.refresh]: "r1" });
    const fetchMock = vi.fn<typeof fetch>(() => new Promise<Response>((resolve) => (answer = resolve)));
    const tokens = createTokenClient({ store: () => store, fetch: fetchMock, now: () => NOW, refreshBase: "https://idp.test", exclusive });

    const gaveUp = tokens.getAccessToken();
    await vi.advanceTimersByTimeAsync(REFRESH_TIME_LIMIT_MS * 3);
    expect(await gaveUp).toBeNull();
    expect(held).toBe(true);
    answer(jsonReply(200, { access_token: "late", refresh_token: "r2", expires_in: 3600 }));
    await vi.waitFor(() => expect(held).toBe(false));
    // The lock was held all along; only the wait for it was ever bounded.
    expect(lockSignal?.aborted).toBe(true);
    expect(store.values.get(TokenKeys.refresh)).toBe("r2");
    expect(await tokens.getAccessToken()).toBe("late");
    expect(fetchMock).toHaveBeenCalledTimes(1);
  });
});

describe("two windows of one origin", () => {
  /** An identity provider that rotates refresh tokens and revokes the grant when a spent one comes back. */
  function rotatingProvider() {
    let current = "r1";
    let generation = 0;
    let revoked = false;
    const fetchMock = vi.fn<typeof fetch>(async (_url, init) => {
      await new Promise((r) => setTimeout(r, 5));
      const sent = new URLSearchParams(String(init?.body)).get("refresh_token");
      if (revoked || sent !== current) {
        revoked = true;
        return jsonReply(400, { error: "invalid_grant" });
      }
      generation += 1;
      current = `r${generation + 1}`;
      return jsonReply(200, { access_token: `a${generation}`, refresh_token: current, expires_in: 3600 });
    });
    return { fetchMock, isRevoked: () => revoked };
  }

  /** The origin-wide lock both windows share; `work` learns whether it had to wait. */
  function sharedLock(): ExclusiveRunner {
    let tail: Promise<unknown> = Promise.resolve();
    let busy = false;
    return <T,>(work: (waited: boolean) => Promise<T>) => {
      const waited = busy;
      busy = true;
      const run = tail.then(() => work(waited));
      tail = run.catch(() => undefined).finally(() => {
        busy = false;
      });
      return run;
    };
  }

  it("refresh once: the window that waited reads the tokens the other one stored", async () => {
    const store = memoryStore({ [TokenKeys.access]: "a0", [TokenKeys.refresh]: "r1", [TokenKeys.expiresAt]: "0" });
    const provider = rotatingProvider();
    let now = NOW;
    const exclusive = sharedLock();
    const window = (): TokenDeps => ({ store: () => store, fetch: provider.fetchMock, now: () => now, refreshBase: "https://idp.test", exclusive });
    const main = createTokenClient(window());
    const viewer = createTokenClient(window());

    expect(await Promise.all([main.getAccessToken(), viewer.getAccessToken()])).toEqual(["a1", "a1"]);
    expect(provider.fetchMock).toHaveBeenCalledTimes(1);
    expect(provider.isRevoked()).toBe(false);

    // Explicit refreshes from both windows each send the refresh token the other left behind.
    now += 1;
    await Promise.all([main.refreshTokens(), viewer.refreshTokens()]);
    expect(provider.fetchMock).toHaveBeenCalledTimes(3);
    expect(provider.isRevoked()).toBe(false);
    expect(storedRecord(store)?.access).toBe("a3");
  });

  it("a window that waited sees the other's tokens once they reach it (browser storage lags)", async () => {
    const shared = memoryStore({ [TokenKeys.access]: "a0", [TokenKeys.refresh]: "r1", [TokenKeys.expiresAt]: "0" });
    // The viewer sees the main window's writes only when they are published, 20 ms after each.
    const seen = new Map(shared.values);
    const published: Array<() => void> = [];
    const publish = () => {
      for (const [k, v] of shared.values) seen.set(k, v);
      published.splice(0).forEach((wake) => wake());
    };
    const mainStore: SecureStore = { ...shared, set: async (k, v) => { await shared.set(k, v); setTimeout(publish, 20); } };
    const viewerStore: SecureStore = { get: async (k) => seen.get(k) ?? null, set: mainStore.set, delete: shared.delete };
    const provider = rotatingProvider();
    const exclusive = sharedLock();
    const common = { fetch: provider.fetchMock, now: () => NOW, refreshBase: "https://idp.test", exclusive };
    const main = createTokenClient({ ...common, store: () => mainStore });
    const viewer = createTokenClient({
      ...common,
      store: () => viewerStore,
      storedChange: (_key, ms) => new Promise<void>((resolve) => {
        published.push(resolve);
        setTimeout(resolve, ms);
      }),
    });

    expect(await Promise.all([main.getAccessToken(), viewer.getAccessToken()])).toEqual(["a1", "a1"]);
    expect(provider.fetchMock).toHaveBeenCalledTimes(1);
    expect(provider.isRevoked()).toBe(false);
  });
});

describe("refreshTokens", () => {
  it("posts the refresh grant as a form to the refresh base", async () => {
    const { tokens, fetchMock } = setup({ [TokenKeys.refresh]: "r 1&x" });
    await tokens.refreshTokens();
    const [url, init] = fetchMock.mock.calls[0]!;
    expect(url).toBe("https://idp.test/base/oauth2/token");
    expect(init?.method).toBe("POST");
    expect(init?.headers).toEqual({ "Content-Type": "application/x-www-form-urlencoded" });
    expect(init?.body).toBe("grant_type=refresh_token&refresh_token=r+1%26x&client_id=quelvo-mobile");
    expect(init?.credentials).toBeUndefined();
  });

  it.each([
    ["without a refresh token", {}, () => jsonReply(200, {}), "no refresh token", 0],
    ["refused", { [TokenKeys.refresh]: "r1" }, () => new Response("", { status: 401 }), "refresh failed: 401", 1],
    ["answered without an access token", { [TokenKeys.refresh]: "r1" }, () => jsonReply(200, { refresh_token: "r2" }), "token reply without access token", 1],
    ["answered with an empty access token", { [TokenKeys.refresh]: "r1" }, () => jsonReply(200, { access_token: "" }), "token reply without access token", 1],
    ["answered with a non-text access token", { [TokenKeys.refresh]: "r1" }, () => jsonReply(200, { access_token: 42 }), "token reply without access token", 1],
  ])("fails %s", async (_name, initial, reply, message, requests) => {
    const { tokens, fetchMock, store } = setup(initial as Record<string, string>, reply);
    const before = new Map(store.values);
    await expect(tokens.refreshTokens()).rejects.toThrow(message);
    expect(fetchMock).toHaveBeenCalledTimes(requests);
    expect(store.values).toEqual(before);
  });
});

describe("storeTokenReply", () => {
  it("stores every value of a full reply", async () => {
    const { tokens, store } = setup({});
    await tokens.storeTokenReply({ access_token: "a", refresh_token: "r", expires_in: 120, user_id: "u1", org_ids: ["o1"] });
    expect(Object.fromEntries(store.values)).toEqual({
      [TokenKeys.accessRecord]: '{"access_token":"a","expires_at":1800000120000}',
      [TokenKeys.refresh]: "r",
      [TokenKeys.identity]: '{"user_id":"u1","org_ids":["o1"]}',
    });
  });

  it("keeps the stored refresh token and identity when the reply has none, and defaults to one hour", async () => {
    const { tokens, store } = setup({ [TokenKeys.refresh]: "keep", [TokenKeys.identity]: "id" });
    await tokens.storeTokenReply({ access_token: "a", refresh_token: "" });
    expect(store.values.get(TokenKeys.refresh)).toBe("keep");
    expect(store.values.get(TokenKeys.identity)).toBe("id");
    expect(storedRecord(store)?.expiresAt).toBe(NOW + 3_600_000);
    await tokens.storeTokenReply({ access_token: "b", user_id: 7 });
    expect(store.values.get(TokenKeys.identity)).toBe('{"user_id":7,"org_ids":[]}');
  });

  it("stores nothing for a reply without an access token", async () => {
    const { tokens, store } = setup({});
    await expect(tokens.storeTokenReply({ refresh_token: "r" } as never)).rejects.toThrow();
    expect(store.values.size).toBe(0);
  });
});

describe("the lifetime of a token reply", () => {
  it.each([
    ["a number of seconds", 120, NOW + 120_000],
    ["zero", 0, NOW],
    ["decimal text", "120", NOW + 120_000],
    ["absent", undefined, NOW + 3_600_000],
    ["null", null, NOW + 3_600_000],
    ["empty text", "", NOW + 3_600_000],
    ["words", "soon", NOW + 3_600_000],
    ["true", true, NOW + 3_600_000],
    ["an object", { seconds: 5 }, NOW + 3_600_000],
    ["negative", -5, NOW + 3_600_000],
    ["too large to store", 1e308, NOW + 3_600_000],
  ])("%s", async (_name, expiresIn, expected) => {
    const { tokens, store, fetchMock } = setup({ [TokenKeys.refresh]: "r1" });
    await tokens.storeTokenReply({ access_token: "a", expires_in: expiresIn });
    expect(storedRecord(store)?.expiresAt).toBe(expected);
    // A stored lifetime of an hour or more is used without refreshing.
    if (expected - NOW >= 3_600_000) {
      expect(await tokens.getAccessToken()).toBe("a");
      expect(fetchMock).not.toHaveBeenCalled();
    }
  });
});

describe("stored values and the refresh base", () => {
  it.each([
    [null, 0],
    ["", 0],
    ["  ", 0],
    ["abc", 0],
    ["1800000000000", 1_800_000_000_000],
  ])("expiry %j reads as %d", (text, expected) => {
    expect(parseStoredExpiry(text)).toBe(expected);
  });

  it.each([
    [null, null],
    ["", null],
    ["not json", null],
    ["[]", null],
    ['"a"', null],
    ['{"expires_at":5}', null],
    ['{"access_token":"","expires_at":5}', null],
    ['{"access_token":7,"expires_at":5}', null],
    ['{"access_token":"a"}', { access: "a", expiresAt: 0 }],
    ['{"access_token":"a","expires_at":"5"}', { access: "a", expiresAt: 0 }],
    ['{"access_token":"a","expires_at":1800000000000}', { access: "a", expiresAt: 1_800_000_000_000 }],
  ])("access record %j reads as %j", (text, expected) => {
    expect(parseAccessRecord(text)).toEqual(expected);
  });

  const hosts = { serviceDomain: "q.io", appHost: "app.q.io", mobileApiHost: "m.q.io", consoleHost: "console.q.io", scheme: "https", port: 443 } as const;
  const settings = (values: Record<string, string>) => (key: string) => values[key] ?? null;
  it.each([
    ["no page", null, { "quelvo.idp": "https://idp" }, "https://app.q.io"],
    ["on the app host", "app.q.io", { "quelvo.idp": "https://idp" }, "https://app.q.io"],
    ["on the API host", "m.q.io", { "quelvo.idp": "https://idp" }, "https://app.q.io"],
    ["elsewhere with an idp setting", "shell.example", { "quelvo.idp": "https://idp", "quelvo.console": "https://c" }, "https://idp"],
    ["elsewhere with a console setting", "shell.example", { "quelvo.console": "https://c" }, "https://c"],
    ["elsewhere without settings", "shell.example", {}, "https://app.q.io"],
  ])("refresh base %s", (_name, hostname, values, expected) => {
    expect(computeRefreshBase(hostname, settings(values), hosts)).toBe(expected);
  });
});
