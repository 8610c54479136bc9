import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("./session", async () => {
  const { signal } = await import("@preact/signals");
  return { authState: signal("booting"), checkSession: vi.fn(async () => {}) };
});

import {
  authorizeUrl,
  base64url,
  CODE_EXCHANGE_TIME_LIMIT_MS,
  CODE_EXCHANGE_TIMEOUT_MESSAGE,
  createAuthClient,
  isOpenableSignInUrl,
  makePkce,
  pickCallbackUrl,
  pkceChallenge,
  runSessionStart,
  signInBase,
  SignInPageNotOpenedError,
  type AuthDeps,
  type DeepLinkSource,
  type SessionDeps,
} from "./auth";
import type { SecureStore } from "./secureStore";
import type { ServiceHosts } from "./host";
import { TokenKeys } from "./tokens";

const BASE64URL = /^[A-Za-z0-9_-]+$/;

const localHosts: ServiceHosts = {
  serviceDomain: "localhost",
  appHost: "app.localhost",
  mobileApiHost: "m.localhost",
  consoleHost: "console.localhost",
  scheme: "http",
  port: 8787,
};
const releaseHosts: ServiceHosts = {
  serviceDomain: "quelvo.io",
  appHost: "app.quelvo.io",
  mobileApiHost: "m.quelvo.io",
  consoleHost: "console.quelvo.io",
  scheme: "https",
  port: 443,
};

function memoryStore(initial: Record<string, string> = {}) {
  const values = new Map(Object.entries(initial));
  const store: SecureStore = {
    get: async (key) => values.get(key) ?? null,
    set: async (key, value) => void values.set(key, value),
    delete: async (key) => void values.delete(key),
  };
  return { store, values };
}

interface Sent {
  url: string;
  init: RequestInit | undefined;
}

function fakeFetch(reply: () => Response | Promise<Response>) {
  const sent: Sent[] = [];
  const fn = (async (input: RequestInfo | URL, init?: RequestInit) => {
    sent.push({ url: String(input), init });
    return reply();
  }) as typeof fetch;
  return { fn, sent };
}

const json = (body: unknown, status = 200) =>
  new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });

function setup(options: {
  stored?: Record<string, string>;
  reply?: () => Response | Promise<Response>;
  settings?: Record<string, string>;
  hosts?: ServiceHosts;
  desktop?: boolean;
  deepLinks?: DeepLinkSource;
  openFails?: string;
} = {}) {
  const { store, values } = memoryStore(options.stored);
  const fetch = fakeFetch(options.reply ?? (() => json({ access_token: "at-1", refresh_token: "rt-1", expires_in: 600 })));
  const settings = new Map(Object.entries(options.settings ?? {}));
  const opened: string[] = [];
  const stored: unknown[] = [];
  const deps: AuthDeps = {
    store: () => store,
    fetch: fetch.fn,
    now: () => 1_000_000,
    random: (n) => crypto.getRandomValues(new Uint8Array(n)),
    hosts: options.hosts ?? localHosts,
    readSetting: (key) => settings.get(key) ?? null,
    writeSetting: (key, value) => void settings.set(key, value),
    storeTokenReply: async (reply) => {
      stored.push(reply);
      values.set(TokenKeys.access, reply.access_token);
    },
    isDesktop: () => options.desktop ?? true,
    openUrl: async (url) => {
      if (options.openFails) throw options.openFails;
      opened.push(url);
    },
    loadDeepLinks: async () => {
      if (!options.deepLinks) throw new Error("deep links unavailable");
      return options.deepLinks;
    },
  };
  return { client: createAuthClient(deps), values, sent: fetch.sent, settings, opened, stored };
}

describe("PKCE values", () => {
  it("have the lengths 64, 22 and 43 in the unpadded base64url alphabet", async () => {
    for (let round = 0; round < 20; round++) {
      const pkce = await makePkce();
      expect(pkce.verifier).toHaveLength(64);
      expect(pkce.state).toHaveLength(22);
      expect(pkce.challenge).toHaveLength(43);
      for (const value of [pkce.verifier, pkce.state, pkce.challenge]) expect(value).toMatch(BASE64URL);
    }
  });

  it("use the URL-safe characters where standard base64 has + and /", () => {
    expect(base64url(new Uint8Array([0xfb, 0xff, 0xbf]))).toBe("-_-_");
    expect(base64url(new Uint8Array([0xff]))).toBe("_w");
  });

  it("derive the challenge as in the RFC 7636 example", async () => {
    expect(await pkceChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")).toBe(
      "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM",
    );
  });

  it("take the verifier from 48 and the state from 16 random bytes", async () => {
    const asked: number[] = [];
    await makePkce((n) => {
      asked.push(n);
      return new Uint8Array(n);
    });
    expect(asked).toEqual([48, 16]);
  });
});

describe("authorization URL", () => {
  it("carries the seven parameters in order, form-encoded", () => {
    const url = authorizeUrl("http://app.localhost:8787", { challenge: "ch_AL-lenge", state: "st-ate_1" });
    expect(url).toBe(
      "http://app.localhost:8787/oauth2/authorize?response_type=code&client_id=quelvo-desktop" +
        "&redirect_uri=quelvo%3A%2F%2Fauth%2Fcallback&code_challenge=ch_AL-lenge&code_challenge_method=S256" +
        "&state=st-ate_1&scope=openid+profile+email+org%3Aread+desktop",
    );
  });

  it("fails with the platform's URL error for a base that is no URL", () => {
    expect(() => authorizeUrl("not a base", { challenge: "c", state: "s" })).toThrow(TypeError);
  });

  it.each([
    ["https://idp.example.com/oauth2/authorize?x=1", localHosts, true],
    ["http://app.localhost:8787/oauth2/authorize", localHosts, true],
    ["http://app.localhost:9999/oauth2/authorize", localHosts, false],
    ["http://idp.example.com/oauth2/authorize", localHosts, false],
    ["http://app.quelvo.io/oauth2/authorize", releaseHosts, false],
    ["https://app.quelvo.io/oauth2/authorize", releaseHosts, true],
    ["javascript:alert(1)//oauth2/authorize", releaseHosts, false],
  ])("%s is openable: %s", (url, hosts, openable) => {
    expect(isOpenableSignInUrl(url, hosts)).toBe(openable);
  });

  it("uses the quelvo.idp setting as base when set, else the app host's origin", () => {
    expect(signInBase(() => null, localHosts)).toBe("http://app.localhost:8787");
    expect(signInBase(() => "", releaseHosts)).toBe("https://app.quelvo.io");
    expect(signInBase(() => "https://idp.example.com/tenant", releaseHosts)).toBe("https://idp.example.com/tenant");
  });
});

describe("beginSignIn", () => {
  it("stores verifier and state and opens the authorization page carrying the matching challenge", async () => {
    const { client, values, opened } = setup();
    await client.beginSignIn();
    expect(opened).toHaveLength(1);
    const url = new URL(opened[0]!);
    expect(url.origin + url.pathname).toBe("http://app.localhost:8787/oauth2/authorize");
    expect(url.searchParams.get("state")).toBe(values.get(TokenKeys.state));
    expect(url.searchParams.get("code_challenge")).toBe(await pkceChallenge(values.get(TokenKeys.verifier)!));
  });

  it("refuses to open a plain-http provider that is not the profile's own", async () => {
    const { client, opened } = setup({ settings: { "quelvo.idp": "http://evil.example" } });
    await expect(client.beginSignIn()).rejects.toThrow(/https/);
    expect(opened).toEqual([]);
  });

  it("fails with the shell's failure and the page's address when the browser cannot be opened", async () => {
    const { client, values } = setup({ openFails: "shell:open: no web browser could be opened on this desktop" });
    const failure = await client.beginSignIn().then(
      () => null,
      (err: unknown) => err,
    );
    expect(failure).toBeInstanceOf(SignInPageNotOpenedError);
    const { message, url } = failure as SignInPageNotOpenedError;
    expect(message).toBe("shell:open: no web browser could be opened on this desktop");
    // The address is the same page the browser would have opened, with the stored state.
    expect(new URL(url).pathname).toBe("/oauth2/authorize");
    expect(new URL(url).searchParams.get("state")).toBe(values.get(TokenKeys.state));
  });
});

describe("completeSignIn", () => {
  const pending = { [TokenKeys.state]: "state-1", [TokenKeys.verifier]: "verifier-1" };

  it("exchanges the code with the stored verifier and stores the reply", async () => {
    const { client, sent, stored, values } = setup({ stored: pending });
    await client.completeSignIn("quelvo://auth/callback?code=c%2B1&state=state-1");
    expect(sent).toHaveLength(1);
    expect(sent[0]!.url).toBe("http://app.localhost:8787/oauth2/token");
    expect(sent[0]!.init?.method).toBe("POST");
    expect(sent[0]!.init?.headers).toEqual({ "Content-Type": "application/x-www-form-urlencoded" });
    expect(sent[0]!.init?.credentials).toBeUndefined();
    expect(sent[0]!.init?.body).toBe(
      "grant_type=authorization_code&code=c%2B1&code_verifier=verifier-1&client_id=quelvo-desktop" +
        "&redirect_uri=quelvo%3A%2F%2Fauth%2Fcallback",
    );
    expect(stored).toEqual([{ access_token: "at-1", refresh_token: "rt-1", expires_in: 600 }]);
    expect(values.get(TokenKeys.access)).toBe("at-1");
  });

  it.each([
    ["no code, even with a wrong state", "quelvo://auth/callback?state=other", pending, "missing code"],
    ["an empty code", "quelvo://auth/callback?code=&state=state-1", pending, "missing code"],
    ["a provider error", "quelvo://auth/callback?error=access_denied&state=state-1", pending, "missing code"],
    ["a different state", "quelvo://auth/callback?code=c&state=other", pending, "oidc state mismatch"],
    ["no state on either side", "quelvo://auth/callback?code=c", { [TokenKeys.verifier]: "v" }, "oidc state mismatch"],
    ["empty states on both sides", "quelvo://auth/callback?code=c&state=", { [TokenKeys.state]: "", [TokenKeys.verifier]: "v" }, "oidc state mismatch"],
    ["no state in the URL", "quelvo://auth/callback?code=c", pending, "oidc state mismatch"],
    ["no stored verifier", "quelvo://auth/callback?code=c&state=state-1", { [TokenKeys.state]: "state-1" }, "missing pkce verifier"],
    ["an empty stored verifier", "quelvo://auth/callback?code=c&state=state-1", { [TokenKeys.state]: "state-1", [TokenKeys.verifier]: "" }, "missing pkce verifier"],
  ])("fails locally on %s", async (_case, url, stored, message) => {
    const { client, sent } = setup({ stored });
    await expect(client.completeSignIn(url)).rejects.toThrow(message);
    expect(sent).toEqual([]);
  });

  it("keeps the sign-in under way when a stale callback arrives", async () => {
    const { client, values } = setup({ stored: pending });
    await expect(client.completeSignIn("quelvo://auth/callback?code=c&state=older")).rejects.toThrow("oidc state mismatch");
    expect(values.get(TokenKeys.state)).toBe("state-1");
    expect(values.get(TokenKeys.verifier)).toBe("verifier-1");
  });

  it("fails with the status of a refused exchange and stores nothing", async () => {
    const { client, stored } = setup({ stored: pending, reply: () => json({ error: "invalid_grant" }, 400) });
    await expect(client.completeSignIn("quelvo://auth/callback?code=c&state=state-1")).rejects.toThrow(
      "token exchange failed: 400",
    );
    expect(stored).toEqual([]);
  });

  it.each([
    ["an unparsable reply", () => new Response("<html>", { status: 200 })],
    ["a reply without an access token", () => json({ token_type: "bearer" })],
  ])("fails on %s and stores nothing", async (_case, reply) => {
    const { client, stored } = setup({ stored: pending, reply });
    await expect(client.completeSignIn("quelvo://auth/callback?code=c&state=state-1")).rejects.toThrow();
    expect(stored).toEqual([]);
  });

  it("uses verifier and state once: a replayed callback never reaches the provider", async () => {
    const { client, sent, values } = setup({ stored: pending });
    const url = "quelvo://auth/callback?code=c&state=state-1";
    expect(await client.completeSignIn(url)).toBe("signed-in");
    expect(values.has(TokenKeys.state)).toBe(false);
    expect(values.has(TokenKeys.verifier)).toBe(false);
    // The same callback again is a duplicate delivery; another code with the spent state is refused.
    expect(await client.completeSignIn(url)).toBe("duplicate");
    await expect(client.completeSignIn("quelvo://auth/callback?code=d&state=state-1")).rejects.toThrow("oidc state mismatch");
    expect(sent).toHaveLength(1);
  });

  it("sends one exchange for two deliveries of one callback arriving together", async () => {
    const { client, sent, stored } = setup({ stored: pending });
    const url = "quelvo://auth/callback?code=c&state=state-1";
    const both = Promise.all([client.completeSignIn(url), client.completeSignIn(url)]);
    expect(await both).toEqual(["signed-in", "duplicate"]);
    expect(sent).toHaveLength(1);
    expect(stored).toHaveLength(1);
  });

  it("lets only one of two callbacks carrying the same state (different codes) exchange", async () => {
    const { client, sent } = setup({ stored: pending });
    const outcomes = await Promise.allSettled([
      client.completeSignIn("quelvo://auth/callback?code=c1&state=state-1"),
      client.completeSignIn("quelvo://auth/callback?code=c2&state=state-1"),
    ]);
    expect(outcomes.map((o) => o.status)).toEqual(["fulfilled", "rejected"]);
    expect(String((outcomes[1] as PromiseRejectedResult).reason)).toContain("oidc state mismatch");
    expect(sent).toHaveLength(1);
  });

  it("gives up a stalled exchange after the time limit with a clear error, and a new sign-in then works", async () => {
    vi.useFakeTimers();
    try {
      let stalled = true;
      const { client, sent, stored, values, opened } = setup({
        stored: pending,
        // A provider that accepts the connection and never answers (nor notices the abort).
        reply: () => (stalled ? new Promise<Response>(() => {}) : json({ access_token: "at-2", refresh_token: "rt-2" })),
      });
      const first = client.completeSignIn("quelvo://auth/callback?code=c&state=state-1");
      const outcome = expect(first).rejects.toThrow(CODE_EXCHANGE_TIMEOUT_MESSAGE);
      await vi.advanceTimersByTimeAsync(CODE_EXCHANGE_TIME_LIMIT_MS);
      await outcome;
      expect(sent[0]!.init?.signal?.aborted).toBe(true);
      expect(stored).toEqual([]);

      stalled = false;
      await client.beginSignIn();
      const state = new URL(opened[0]!).searchParams.get("state");
      expect(values.get(TokenKeys.state)).toBe(state);
      expect(await client.completeSignIn(`quelvo://auth/callback?code=c2&state=${state}`)).toBe("signed-in");
      expect(stored).toEqual([{ access_token: "at-2", refresh_token: "rt-2" }]);
    } finally {
      vi.useRealTimers();
    }
  });

  it("consumes verifier and state even when the exchange is refused", async () => {
    const { client, values } = setup({ stored: pending, reply: () => json({}, 500) });
    await expect(client.completeSignIn("quelvo://auth/callback?code=c&state=state-1")).rejects.toThrow();
    expect(values.has(TokenKeys.verifier)).toBe(false);
  });
});

describe("useManualToken", () => {
  const earlier = {
    [TokenKeys.access]: "old",
    [TokenKeys.refresh]: "someone-elses-refresh",
    [TokenKeys.identity]: '{"user_id":"u0","org_ids":[]}',
    [TokenKeys.expiresAt]: "5",
  };

  it("stores the token for one hour and forgets the earlier refresh token and identity", async () => {
    const { client, values, settings } = setup({ stored: earlier });
    await client.useManualToken("pasted");
    // One record; the earlier two-key form is gone.
    expect(Object.fromEntries(values)).toEqual({
      [TokenKeys.accessRecord]: JSON.stringify({ access_token: "pasted", expires_at: 1_000_000 + 3_600_000 }),
    });
    expect(settings.has("quelvo.api.base")).toBe(false);
  });

  it("writes the API base when one is given", async () => {
    const { client, settings } = setup();
    await client.useManualToken("pasted", "http://m.localhost:8787");
    expect(settings.get("quelvo.api.base")).toBe("http://m.localhost:8787");
  });
});

describe("watchAuthCallback", () => {
  function deepLinkFake(start: readonly unknown[] | null | Error) {
    let listener: ((urls: readonly unknown[]) => void) | null = null;
    const stop = vi.fn();
    const source: DeepLinkSource = {
      startUrls: async () => {
        if (start instanceof Error) throw start;
        return start;
      },
      onUrls: async (handler) => {
        listener = handler;
        return stop;
      },
    };
    return { source, stop, deliver: (urls: readonly unknown[]) => listener?.(urls) };
  }

  it("passes the first callback URL of the start URLs and of each delivery", async () => {
    const links = deepLinkFake(["quelvo://other", "quelvo://auth/callback?code=a", "quelvo://auth/callback?code=b"]);
    const { client } = setup({ deepLinks: links.source });
    const seen: string[] = [];
    const stop = await client.watchAuthCallback((url) => seen.push(url));
    links.deliver(["QUELVO://auth/callback?code=upper", "https://x", "quelvo://auth/callback?code=c", "quelvo://auth/callback?code=d"]);
    links.deliver(["quelvo://settings"]);
    expect(seen).toEqual(["quelvo://auth/callback?code=a", "quelvo://auth/callback?code=c"]);
    stop();
    expect(links.stop).toHaveBeenCalledOnce();
  });

  it("ignores a failing start-URL query and keeps listening", async () => {
    const links = deepLinkFake(new Error("no access"));
    const { client } = setup({ deepLinks: links.source });
    const seen: string[] = [];
    await client.watchAuthCallback((url) => seen.push(url));
    links.deliver(["quelvo://auth/callback?code=z"]);
    expect(seen).toEqual(["quelvo://auth/callback?code=z"]);
  });

  it("does not wait for the handler", async () => {
    const links = deepLinkFake(["quelvo://auth/callback?code=a"]);
    const { client } = setup({ deepLinks: links.source });
    const stop = await client.watchAuthCallback(() => new Promise(() => {}));
    expect(typeof stop).toBe("function");
  });

  it("outside the desktop shell never loads the plugin and returns a no-op", async () => {
    const { client } = setup({ desktop: false });
    const handler = vi.fn();
    const stop = await client.watchAuthCallback(handler);
    stop();
    expect(handler).not.toHaveBeenCalled();
  });

  it("fails when the plugin cannot be loaded", async () => {
    const { client } = setup();
    await expect(client.watchAuthCallback(() => {})).rejects.toThrow("deep links unavailable");
  });

  it("picks nothing from a malformed delivery", () => {
    expect(pickCallbackUrl(null)).toBeNull();
    expect(pickCallbackUrl([42, { url: "quelvo://auth/callback" }])).toBeNull();
  });
});

describe("session start", () => {
  function sessionDeps(overrides: Partial<SessionDeps> = {}) {
    const calls: string[] = [];
    let decided = false;
    const deps: SessionDeps = {
      watchAuthCallback: async () => () => calls.push("stop"),
      completeSignIn: async (url) => {
        calls.push(`complete ${url}`);
        return "signed-in";
      },
      checkSession: async () => void calls.push("check"),
      reportCallbackFailure: (message) => void calls.push(`report ${message}`),
      ensureDecided: () => {
        decided = true;
      },
      log: { error: vi.fn() },
      ...overrides,
    };
    return { deps, calls, decided: () => decided };
  }

  it("runs the session check and resolves with the watcher's stop", async () => {
    const { deps, calls, decided } = sessionDeps();
    const stop = await runSessionStart(deps);
    stop();
    expect(calls).toEqual(["check", "stop"]);
    expect(decided()).toBe(true);
  });

  it("still checks the session when the watcher cannot start, and logs it", async () => {
    const { deps, calls, decided } = sessionDeps({
      watchAuthCallback: async () => {
        throw new Error("not allowed");
      },
    });
    const stop = await runSessionStart(deps);
    expect(() => stop()).not.toThrow();
    expect(calls).toEqual(["check"]);
    expect(decided()).toBe(true);
    expect(deps.log.error).toHaveBeenCalled();
  });

  it("leaves the splash even when the session check throws", async () => {
    const { deps, decided } = sessionDeps({
      checkSession: async () => {
        throw new Error("boom");
      },
    });
    await expect(runSessionStart(deps)).resolves.toBeTypeOf("function");
    expect(decided()).toBe(true);
  });

  it("checks the session again after a callback completes", async () => {
    let handler: ((url: string) => unknown) | null = null;
    const { deps, calls } = sessionDeps({
      watchAuthCallback: async (h) => {
        handler = h;
        return () => {};
      },
    });
    await runSessionStart(deps);
    await handler!("quelvo://auth/callback?code=a&state=s");
    expect(calls).toEqual(["check", "complete quelvo://auth/callback?code=a&state=s", "check"]);
  });

  it("does nothing visible for a duplicate delivery", async () => {
    let handler: ((url: string) => unknown) | null = null;
    const { deps, calls } = sessionDeps({
      watchAuthCallback: async (h) => {
        handler = h;
        return () => {};
      },
      completeSignIn: async () => "duplicate",
    });
    await runSessionStart(deps);
    await handler!("quelvo://auth/callback?code=a&state=s");
    expect(calls).toEqual(["check"]);
    expect(deps.log.error).not.toHaveBeenCalled();
  });

  it("shows a failed callback's message, logs it and skips the session check", async () => {
    let handler: ((url: string) => unknown) | null = null;
    const { deps, calls } = sessionDeps({
      watchAuthCallback: async (h) => {
        handler = h;
        return () => {};
      },
      completeSignIn: async () => {
        throw new Error("oidc state mismatch");
      },
    });
    await runSessionStart(deps);
    await handler!("quelvo://auth/callback?code=a&state=s");
    expect(calls).toEqual(["check", "report oidc state mismatch"]);
    expect(deps.log.error).toHaveBeenCalledWith("login callback failed", expect.any(Error));
  });
});

describe("the page's startSession", () => {
  beforeEach(() => {
    vi.resetModules();
  });

  it("outside the desktop shell decides the session without a watcher", async () => {
    const session = await import("./session");
    const auth = await import("./auth");
    const stop = await auth.startSession();
    expect(session.checkSession).toHaveBeenCalledOnce();
    expect(session.authState.value).toBe("anon");
    stop();
  });
});
