/**
 * Tokens: the sign-in values kept in the SecureStore, token replies, refresh and the current access token.
 *
 * - `TokenKeys`: the six SecureStore keys (tokens and PKCE values).
 * - `parseTokenReply` / `storeTokenReply`: accept and store an identity-provider token reply.
 * - `refreshTokens`: the refresh-token grant against `refreshBase`; one refresh at a time per origin
 *   (all windows), each bounded by `REFRESH_TIME_LIMIT_MS`.
 * - `getAccessToken`: the access token, refreshed first when it expires within a minute.
 * `createTokenClient` builds the same operations over injected dependencies (for tests).
 */
import { readStored } from "./browserStorage";
import { originOf, pageHostname, serviceHosts, type ServiceHosts } from "./host";
import { secureStore, type SecureStore } from "./secureStore";
import { IDP_SETTING_KEY } from "./storageKeys";

export const TokenKeys = {
  access: "quelvo.tok.access",
  refresh: "quelvo.tok.refresh",
  expiresAt: "quelvo.tok.expires_at",
  identity: "quelvo.tok.identity",
  verifier: "quelvo.pkce.verifier",
  state: "quelvo.pkce.state",
} as const;

/** Client id of the refresh grant (sign-in uses its own). */
export const REFRESH_CLIENT_ID = "quelvo-mobile";
/** A token that expires within this many milliseconds is refreshed before use. */
export const REFRESH_MARGIN_MS = 60_000;
const DEFAULT_LIFETIME_S = 3600;
/** A refresh (waiting for another window's, then the token request) that takes longer fails. */
export const REFRESH_TIME_LIMIT_MS = 15_000;
/** Name of the Web Lock that lets one window of the origin refresh at a time. */
export const REFRESH_LOCK = "quelvo-token-refresh";

/** Reply of the identity provider's token endpoint (code exchange and refresh). */
export interface TokenReply {
  access_token: string;
  refresh_token?: string;
  /** Seconds; anything but a finite non-negative number counts as absent. */
  expires_in?: unknown;
  user_id?: unknown;
  org_ids?: string[];
}

export interface StoredIdentity {
  user_id: unknown;
  org_ids: string[];
}

/** Accepts a parsed token reply; one without a non-empty access token is refused so nothing half-valid is stored. */
export function parseTokenReply(value: unknown): TokenReply {
  if (typeof value !== "object" || value === null) throw new Error("token reply is not an object");
  const reply = value as Record<string, unknown>;
  if (typeof reply["access_token"] !== "string" || reply["access_token"] === "") {
    throw new Error("token reply without access token");
  }
  return reply as unknown as TokenReply;
}

/** The lifetime in seconds a reply gives: a finite non-negative number (or its decimal text), else one hour. */
export function lifetimeSeconds(value: unknown): number {
  const seconds = typeof value === "number" ? value : typeof value === "string" && /^\s*\d+(\.\d+)?\s*$/.test(value) ? Number(value) : NaN;
  return Number.isFinite(seconds) && seconds >= 0 ? seconds : DEFAULT_LIFETIME_S;
}

/** Expiry time in ms since the epoch for a reply received at `now`; a lifetime too large to store counts as absent. */
export function expiryOf(reply: TokenReply, now: number): number {
  const expiry = Math.round(now + lifetimeSeconds(reply.expires_in) * 1000);
  return Number.isSafeInteger(expiry) ? expiry : now + DEFAULT_LIFETIME_S * 1000;
}

/** The stored expiry as a number; absent, empty or unreadable text counts as already expired. */
export function parseStoredExpiry(text: string | null): number {
  if (text === null || text.trim() === "") return 0;
  const value = Number(text);
  return Number.isFinite(value) ? value : 0;
}

/**
 * Base of the refresh grant, fixed once: on the service's own app or API host (or with no page)
 * the app host's origin; elsewhere the "quelvo.idp" or "quelvo.console" setting when present.
 */
export function computeRefreshBase(
  hostname: string | null,
  readSetting: (key: string) => string | null,
  hosts: ServiceHosts = serviceHosts,
): string {
  const appOrigin = originOf(hosts.appHost, hosts);
  if (hostname === null || hostname === hosts.appHost || hostname === hosts.mobileApiHost) return appOrigin;
  return readSetting(IDP_SETTING_KEY) || readSetting("quelvo.console") || appOrigin;
}

/**
 * Runs `work` while holding the origin-wide refresh lock; gives up waiting when `signal` aborts.
 * `work` learns whether it had to wait, that is whether another window may just have refreshed.
 */
export type ExclusiveRunner = <T>(work: (waited: boolean) => Promise<T>, signal: AbortSignal) => Promise<T>;

/**
 * How long a window that waited for another one's refresh waits for its stored tokens to show.
 * The wait ends as soon as they arrive, so only a failed refresh elsewhere costs the whole of it;
 * a busy machine can take seconds to pass browser storage between pages, and giving up early
 * would send a rotated refresh token twice.
 */
export const STORED_CHANGE_WAIT_MS = 3_000;

export interface TokenDeps {
  store: () => SecureStore;
  fetch: typeof fetch;
  now: () => number;
  refreshBase: string;
  /** The origin-wide lock (Web Locks in a page); without it refreshes are one at a time in this page only. */
  exclusive?: ExclusiveRunner;
  /**
   * Resolves once another window's write of `key` reaches this page, or after `ms`. Browser
   * storage reaches other pages a little later, so a window that waited re-reads after it.
   */
  storedChange?: (key: string, ms: number, signal: AbortSignal) => Promise<void>;
  timeLimitMs?: number;
}

const runDirectly: ExclusiveRunner = (work) => work(false);

/** Runs `work` with a signal that aborts after `ms`; the result fails at that moment even if `work` never settles. */
function withTimeLimit<T>(work: (signal: AbortSignal) => Promise<T>, ms: number, message: string): Promise<T> {
  const controller = new AbortController();
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => {
      const err = new Error(message);
      controller.abort(err);
      reject(err);
    }, ms);
    work(controller.signal).then(resolve, reject).finally(() => clearTimeout(timer));
  });
}

export interface TokenClient {
  storeTokenReply(reply: TokenReply): Promise<void>;
  refreshTokens(): Promise<string>;
  getAccessToken(): Promise<string | null>;
}

export function createTokenClient(deps: TokenDeps): TokenClient {
  // The refresh under way in this page; every caller that needs a refresh meanwhile awaits this
  // one. Other windows of the origin are kept out by the lock, and whoever takes it next reads
  // the stored tokens again, so a rotating refresh token is never sent twice.
  let refreshInFlight: Promise<string> | null = null;
  const exclusive = deps.exclusive ?? runDirectly;
  const timeLimitMs = deps.timeLimitMs ?? REFRESH_TIME_LIMIT_MS;

  async function storeTokenReply(input: TokenReply): Promise<void> {
    const reply = parseTokenReply(input);
    const store = deps.store();
    const expiresAt = expiryOf(reply, deps.now());
    await store.set(TokenKeys.access, reply.access_token);
    if (typeof reply.refresh_token === "string" && reply.refresh_token !== "") {
      await store.set(TokenKeys.refresh, reply.refresh_token);
    }
    await store.set(TokenKeys.expiresAt, String(expiresAt));
    if (reply.user_id !== undefined && reply.user_id !== null) {
      const identity: StoredIdentity = {
        user_id: reply.user_id,
        org_ids: Array.isArray(reply.org_ids) ? reply.org_ids : [],
      };
      await store.set(TokenKeys.identity, JSON.stringify(identity));
    }
  }

  /** The stored access token when it is good for more than the margin (another window may just have refreshed). */
  async function currentAccess(): Promise<string | null> {
    const store = deps.store();
    const access = await store.get(TokenKeys.access);
    if (!access) return null;
    const expiresAt = parseStoredExpiry(await store.get(TokenKeys.expiresAt));
    return expiresAt - deps.now() >= REFRESH_MARGIN_MS ? access : null;
  }

  async function runRefresh(onlyWhenDue: boolean, waited: boolean, signal: AbortSignal): Promise<string> {
    if (onlyWhenDue) {
      // The expiry is the last value a refresh stores: once it shows, so do the tokens.
      const change = waited && deps.storedChange ? deps.storedChange(TokenKeys.expiresAt, STORED_CHANGE_WAIT_MS, signal) : null;
      let access = await currentAccess();
      if (!access && change) {
        await change;
        access = await currentAccess();
      }
      if (access) return access;
    }
    const refreshToken = await deps.store().get(TokenKeys.refresh);
    if (!refreshToken) throw new Error("no refresh token");
    const form = new URLSearchParams([
      ["grant_type", "refresh_token"],
      ["refresh_token", refreshToken],
      ["client_id", REFRESH_CLIENT_ID],
    ]);
    const res = await deps.fetch(`${deps.refreshBase}/oauth2/token`, {
      method: "POST",
      headers: { "Content-Type": "application/x-www-form-urlencoded" },
      body: form.toString(),
      signal,
    });
    if (!res.ok) throw new Error(`refresh failed: ${res.status}`);
    const reply = parseTokenReply(await res.json());
    await storeTokenReply(reply);
    return reply.access_token;
  }

  /** `onlyWhenDue`: a refresh asked for by an expiring token, skipped when the stored one became fresh meanwhile. */
  function refreshOnce(onlyWhenDue: boolean): Promise<string> {
    if (!refreshInFlight) {
      refreshInFlight = withTimeLimit(
        (signal) => exclusive((waited) => runRefresh(onlyWhenDue, waited, signal), signal),
        timeLimitMs,
        "refresh timed out",
      ).finally(() => {
        refreshInFlight = null;
      });
    }
    return refreshInFlight;
  }

  function refreshTokens(): Promise<string> {
    return refreshOnce(false);
  }

  async function getAccessToken(): Promise<string | null> {
    const store = deps.store();
    const access = await store.get(TokenKeys.access);
    if (!access) return null;
    const expiresAt = parseStoredExpiry(await store.get(TokenKeys.expiresAt));
    if (expiresAt - deps.now() >= REFRESH_MARGIN_MS) return access;
    try {
      return await refreshOnce(true);
    } catch {
      return null;
    }
  }

  return { storeTokenReply, refreshTokens, getAccessToken };
}

// Client-core state, in page start order: the SecureStore backend, then the refresh base.
secureStore();
export const refreshBase: string = computeRefreshBase(pageHostname(), readStored);

/** Web Locks when the page has them (WebKitGTK and Chromium do); otherwise this page's own order. */
const originLock: ExclusiveRunner = <T,>(work: (waited: boolean) => Promise<T>, signal: AbortSignal): Promise<T> => {
  const locks = typeof navigator !== "undefined" ? navigator.locks : undefined;
  if (!locks) return work(false);
  return locks.request(REFRESH_LOCK, { ifAvailable: true }, (free) =>
    free ? work(false) : locks.request(REFRESH_LOCK, { signal }, () => work(true)),
  ) as Promise<T>;
};

/** A "storage" event for the key from another page of the origin, or the end of the wait. */
const storageChange = (key: string, ms: number, signal: AbortSignal): Promise<void> =>
  new Promise<void>((resolve) => {
    if (typeof window === "undefined") return resolve();
    const done = () => {
      clearTimeout(timer);
      window.removeEventListener("storage", onStorage);
      signal.removeEventListener("abort", done);
      resolve();
    };
    const onStorage = (event: StorageEvent) => {
      if (event.key === key) done();
    };
    const timer = setTimeout(done, ms);
    window.addEventListener("storage", onStorage);
    signal.addEventListener("abort", done);
  });

const pageTokens = createTokenClient({
  store: secureStore,
  fetch: (input, init) => fetch(input, init),
  now: () => Date.now(),
  refreshBase,
  exclusive: originLock,
  storedChange: storageChange,
});

export const storeTokenReply = pageTokens.storeTokenReply;
export const refreshTokens = pageTokens.refreshTokens;
export const getAccessToken = pageTokens.getAccessToken;
