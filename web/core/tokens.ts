/**
 * Tokens: the sign-in values kept in the SecureStore, token replies, refresh and the current access token.
 *
 * - `TokenKeys`: the six SecureStore keys (tokens and PKCE values).
 * - `parseTokenReply` / `storeTokenReply`: accept and store an identity-provider token reply.
 * - `refreshTokens`: the refresh-token grant against `refreshBase`; one refresh in flight at a time.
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

/** Reply of the identity provider's token endpoint (code exchange and refresh). */
export interface TokenReply {
  access_token: string;
  refresh_token?: string;
  expires_in?: number;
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

/** Expiry time in ms since the epoch for a reply received at `now`. */
export function expiryOf(reply: TokenReply, now: number): number {
  const lifetime = reply.expires_in === undefined || reply.expires_in === null ? DEFAULT_LIFETIME_S : Number(reply.expires_in);
  return now + (Number.isFinite(lifetime) ? lifetime : DEFAULT_LIFETIME_S) * 1000;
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

export interface TokenDeps {
  store: () => SecureStore;
  fetch: typeof fetch;
  now: () => number;
  refreshBase: string;
}

export interface TokenClient {
  storeTokenReply(reply: TokenReply): Promise<void>;
  refreshTokens(): Promise<string>;
  getAccessToken(): Promise<string | null>;
}

export function createTokenClient(deps: TokenDeps): TokenClient {
  // The refresh under way; every caller that needs a refresh meanwhile awaits this one,
  // so a rotating refresh token is never sent twice.
  let refreshInFlight: Promise<string> | null = null;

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

  async function runRefresh(): Promise<string> {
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
    });
    if (!res.ok) throw new Error(`refresh failed: ${res.status}`);
    const reply = parseTokenReply(await res.json());
    await storeTokenReply(reply);
    return reply.access_token;
  }

  function refreshTokens(): Promise<string> {
    if (!refreshInFlight) {
      refreshInFlight = runRefresh().finally(() => {
        refreshInFlight = null;
      });
    }
    return refreshInFlight;
  }

  async function getAccessToken(): Promise<string | null> {
    const store = deps.store();
    const access = await store.get(TokenKeys.access);
    if (!access) return null;
    const expiresAt = parseStoredExpiry(await store.get(TokenKeys.expiresAt));
    if (expiresAt - deps.now() >= REFRESH_MARGIN_MS) return access;
    try {
      return await refreshTokens();
    } catch {
      return null;
    }
  }

  return { storeTokenReply, refreshTokens, getAccessToken };
}

// Client-core state, in page start order: the SecureStore backend, then the refresh base.
secureStore();
export const refreshBase: string = computeRefreshBase(pageHostname(), readStored);

const pageTokens = createTokenClient({
  store: secureStore,
  fetch: (input, init) => fetch(input, init),
  now: () => Date.now(),
  refreshBase,
});

export const storeTokenReply = pageTokens.storeTokenReply;
export const refreshTokens = pageTokens.refreshTokens;
export const getAccessToken = pageTokens.getAccessToken;
