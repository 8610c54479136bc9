/**
 * Tokens: the sign-in values kept in the SecureStore, token replies, refresh and the current access token.
 *
 * - `TokenKeys`: the SecureStore keys (tokens and PKCE values). The access token and its expiry
 *   are one record under one key, so a reader never pairs a token with another token's expiry.
 * - `parseTokenReply` / `storeTokenReply`: accept and store an identity-provider token reply.
 * - `refreshTokens`: the refresh-token grant against `refreshBase`; one refresh at a time per origin
 *   (all windows). Callers wait at most `REFRESH_TIME_LIMIT_MS`, but the request itself runs to its
 *   end and its reply is stored: the provider rotates the refresh token when it answers, so
 *   dropping a late reply would leave a spent refresh token behind.
 * - `getAccessToken`: the access token, refreshed first when it expires within a minute.
 * `createTokenClient` builds the same operations over injected dependencies (for tests).
 */
import { readStored } from "./browserStorage";
import { originOf, pageHostname, serviceHosts, type ServiceHosts } from "./host";
import { secureStore, type SecureStore } from "./secureStore";
import { IDP_SETTING_KEY } from "./storageKeys";

export const TokenKeys = {
  /** The access token with its expiry, as the JSON text of an `AccessRecord`. */
  accessRecord: "quelvo.tok.access_record",
  /** The access token alone, as earlier versions stored it; read only while no record exists. */
  access: "quelvo.tok.access",
  refresh: "quelvo.tok.refresh",
  /** The expiry alone (ms since the epoch, decimal text), as earlier versions stored it. */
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
/**
 * A caller waits this long for a refresh (another window's, then its own token request) and then
 * goes on without a token; the request is not cancelled, so a late reply is still stored.
 */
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

/** The access token and its expiry (ms since the epoch), stored and read together. */
export interface AccessRecord {
  access: string;
  expiresAt: number;
}

export function formatAccessRecord(record: AccessRecord): string {
  return JSON.stringify({ access_token: record.access, expires_at: record.expiresAt });
}

/** The stored record; null for no record, one without a token, or unreadable text. A bad expiry counts as expired. */
export function parseAccessRecord(text: string | null): AccessRecord | null {
  if (!text) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== "object" || value === null) return null;
  const { access_token: access, expires_at: expiresAt } = value as Record<string, unknown>;
  if (typeof access !== "string" || access === "") return null;
  return { access, expiresAt: typeof expiresAt === "number" && Number.isFinite(expiresAt) ? expiresAt : 0 };
}

/**
 * The stored access token with its expiry: one read of the record. Values an earlier version
 * left as two keys are read while no record exists; the next token write replaces them.
 */
export async function readAccessRecord(store: SecureStore): Promise<AccessRecord | null> {
  const record = parseAccessRecord(await store.get(TokenKeys.accessRecord));
  if (record) return record;
  const access = await store.get(TokenKeys.access);
  // A token write may have just replaced the earlier keys by the record.
  if (!access) return parseAccessRecord(await store.get(TokenKeys.accessRecord));
  return { access, expiresAt: parseStoredExpiry(await store.get(TokenKeys.expiresAt)) };
}

/** Stores the access token with its expiry as one record and drops the earlier two-key form. */
export async function writeAccessRecord(store: SecureStore, record: AccessRecord): Promise<void> {
  await store.set(TokenKeys.accessRecord, formatAccessRecord(record));
  await store.delete(TokenKeys.access);
  await store.delete(TokenKeys.expiresAt);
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

/** `work`'s outcome, or a failure with `message` once `ms` have passed; `work` itself goes on. */
function waitAtMost<T>(work: Promise<T>, ms: number, message: string): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(message)), ms);
    work.then(resolve, reject).finally(() => clearTimeout(timer));
  });
}

export interface TokenClient {
  storeTokenReply(reply: TokenReply): Promise<void>;
  refreshTokens(): Promise<string>;
  getAccessToken(): Promise<string | null>;
}

export function createTokenClient(deps: TokenDeps): TokenClient {
  // The refresh under way in this page, until its request settles (even after its callers gave up
  // waiting); every caller that needs a refresh meanwhile joins this one. Other windows of the
  // origin are kept out by the lock, held for as long, and whoever takes it next reads the stored
  // tokens again, so a rotating refresh token is never sent twice.
  let refreshInFlight: Promise<string> | null = null;
  const exclusive = deps.exclusive ?? runDirectly;
  const timeLimitMs = deps.timeLimitMs ?? REFRESH_TIME_LIMIT_MS;

  async function storeTokenReply(input: TokenReply): Promise<void> {
    const reply = parseTokenReply(input);
    const store = deps.store();
    const expiresAt = expiryOf(reply, deps.now());
    // The refresh token first: a page that stops between the writes keeps a usable pair (the old
    // access token with the new refresh token), never a spent refresh token.
    if (typeof reply.refresh_token === "string" && reply.refresh_token !== "") {
      await store.set(TokenKeys.refresh, reply.refresh_token);
    }
    await writeAccessRecord(store, { access: reply.access_token, expiresAt });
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
    const record = await readAccessRecord(deps.store());
    return record && isFresh(record) ? record.access : null;
  }

  const isFresh = (record: AccessRecord) => record.expiresAt - deps.now() >= REFRESH_MARGIN_MS;

  async function runRefresh(onlyWhenDue: boolean, waited: boolean, signal: AbortSignal): Promise<string> {
    if (onlyWhenDue) {
      // The access record is stored after the refresh token: once it shows, so do both.
      const change = waited && deps.storedChange ? deps.storedChange(TokenKeys.accessRecord, STORED_CHANGE_WAIT_MS, signal) : null;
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
    // No abort signal: once sent, the provider may rotate the refresh token whenever it answers.
    const res = await deps.fetch(`${deps.refreshBase}/oauth2/token`, {
      method: "POST",
      headers: { "Content-Type": "application/x-www-form-urlencoded" },
      body: form.toString(),
    });
    if (!res.ok) throw new Error(`refresh failed: ${res.status}`);
    const reply = parseTokenReply(await res.json());
    await storeTokenReply(reply);
    return reply.access_token;
  }

  /** `onlyWhenDue`: a refresh asked for by an expiring token, skipped when the stored one became fresh meanwhile. */
  function refreshOnce(onlyWhenDue: boolean): Promise<string> {
    if (!refreshInFlight) {
      // Bounds only the waiting for another window's refresh: a lock granted in time is kept
      // until this refresh settles, however long its request takes.
      const waitForLock = new AbortController();
      const timer = setTimeout(() => waitForLock.abort(new Error("refresh timed out")), timeLimitMs);
      refreshInFlight = exclusive((waited) => runRefresh(onlyWhenDue, waited, waitForLock.signal), waitForLock.signal).finally(() => {
        clearTimeout(timer);
        refreshInFlight = null;
      });
    }
    return waitAtMost(refreshInFlight, timeLimitMs, "refresh timed out");
  }

  function refreshTokens(): Promise<string> {
    return refreshOnce(false);
  }

  async function getAccessToken(): Promise<string | null> {
    const record = await readAccessRecord(deps.store());
    if (!record) return null;
    if (isFresh(record)) return record.access;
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
export const originLock: ExclusiveRunner = <T,>(work: (waited: boolean) => Promise<T>, signal: AbortSignal): Promise<T> => {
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
