/**
 * Sign-in: the authorization-code flow with PKCE inside the desktop shell, pasted tokens
 * for every host, and the start-up session check.
 *
 * - `beginSignIn`: make the PKCE values, keep verifier and state, open the provider's page.
 * - `completeSignIn`: check a "quelvo://auth/callback" URL and exchange its code for tokens.
 *   The stored verifier and state are consumed before the exchange, so a callback works once;
 *   a second delivery of the same callback is recognised and does nothing.
 * - `useManualToken`: keep a pasted bearer token (and optional API base) for one hour.
 * - `watchAuthCallback` / `startSession`: hand deep-link callbacks to `completeSignIn`.
 * `createAuthClient` builds the operations over injected dependencies (for tests).
 */
import { readStored, writeStored } from "./browserStorage";
import { isDesktopShell, originOf, serviceHosts, type ServiceHosts } from "./host";
import { loginError } from "./loginState";
import { secureStore, type SecureStore } from "./secureStore";
import { API_BASE_KEY, IDP_SETTING_KEY } from "./storageKeys";
import { parseTokenReply, storeTokenReply, TokenKeys, writeAccessRecord, type TokenReply } from "./tokens";
import { authState, checkSession } from "./session";

export const SIGN_IN_CLIENT_ID = "quelvo-desktop";
export const REDIRECT_URI = "quelvo://auth/callback";
export const SIGN_IN_SCOPE = "openid profile email org:read desktop";
export const MANUAL_TOKEN_LIFETIME_MS = 3_600_000;
/** How long the code exchange is waited for before the login screen says so. */
export const CODE_EXCHANGE_TIME_LIMIT_MS = 15_000;
export const CODE_EXCHANGE_TIMEOUT_MESSAGE = "The sign-in service did not answer in time. Please sign in again.";

/* ---------- PKCE values ---------- */

/** RFC 4648 base64url without padding. */
export function base64url(bytes: Uint8Array): string {
  let binary = "";
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

export interface Pkce {
  verifier: string;
  state: string;
  challenge: string;
}

export type RandomBytes = (length: number) => Uint8Array;

export const cryptoRandomBytes: RandomBytes = (length) => crypto.getRandomValues(new Uint8Array(length));

/** S256 challenge: base64url of the SHA-256 digest of the verifier's UTF-8 bytes. */
export async function pkceChallenge(verifier: string): Promise<string> {
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(verifier));
  return base64url(new Uint8Array(digest));
}

export async function makePkce(random: RandomBytes = cryptoRandomBytes): Promise<Pkce> {
  const verifier = base64url(random(48));
  const state = base64url(random(16));
  return { verifier, state, challenge: await pkceChallenge(verifier) };
}

/* ---------- URLs ---------- */

/** Sign-in base, read at each use: the "quelvo.idp" setting when set, else the app host's origin. */
export function signInBase(readSetting: (key: string) => string | null = readStored, hosts: ServiceHosts = serviceHosts): string {
  return readSetting(IDP_SETTING_KEY) || originOf(hosts.appHost, hosts);
}

/**
 * The provider's authorization URL. The query is form-encoded (space as "+", everything
 * but letters, digits and "*-._" percent-encoded). Throws the platform's URL error for a
 * base that is not a URL.
 */
export function authorizeUrl(base: string, pkce: Pick<Pkce, "challenge" | "state">): string {
  const query = new URLSearchParams([
    ["response_type", "code"],
    ["client_id", SIGN_IN_CLIENT_ID],
    ["redirect_uri", REDIRECT_URI],
    ["code_challenge", pkce.challenge],
    ["code_challenge_method", "S256"],
    ["state", pkce.state],
    ["scope", SIGN_IN_SCOPE],
  ]);
  const url = `${base}/oauth2/authorize?${query.toString()}`;
  void new URL(url); // throws the platform's URL error for a base that is not a URL
  return url;
}

/**
 * The sign-in page is opened in the desktop's browser, so it must travel over https;
 * the one exception is the profile's own identity provider (plain http on loopback in the local profile).
 */
export function isOpenableSignInUrl(url: string, hosts: ServiceHosts = serviceHosts): boolean {
  const parsed = new URL(url);
  return parsed.protocol === "https:" || parsed.origin === originOf(hosts.appHost, hosts);
}

/** The first URL of a deep-link delivery that is a sign-in callback (exact, case-sensitive prefix). */
export function pickCallbackUrl(urls: readonly unknown[] | null | undefined): string | null {
  if (!Array.isArray(urls)) return null;
  const found = urls.find((url): url is string => typeof url === "string" && url.startsWith(REDIRECT_URI));
  return found ?? null;
}

export interface CallbackParams {
  code: string | null;
  state: string | null;
}

export function readCallbackParams(callbackUrl: string): CallbackParams {
  const params = new URL(callbackUrl).searchParams;
  return { code: params.get("code"), state: params.get("state") };
}

/** A callback belongs to the sign-in under way only when both sides carry the same non-empty state. */
export function statesMatch(stored: string | null, received: string | null): boolean {
  return !!stored && !!received && stored === received;
}

export function errorMessage(err: unknown): string {
  if (err instanceof Error) return err.message;
  return typeof err === "string" ? err : String(err);
}

/**
 * The sign-in page could not be opened in a browser (no browser on the desktop, or none the
 * shell could start). `url` is the page's address, for the person to open by hand.
 */
export class SignInPageNotOpenedError extends Error {
  constructor(
    readonly url: string,
    cause: unknown,
  ) {
    super(errorMessage(cause));
    this.name = "SignInPageNotOpenedError";
  }
}

/* ---------- operations ---------- */

/** The deep-link plugin as the sign-in watcher sees it. */
export interface DeepLinkSource {
  /** URLs the application was started with, or null. */
  startUrls(): Promise<readonly unknown[] | null>;
  /** Subscribes to URLs handed over by later starts; resolves with the unsubscribe operation. */
  onUrls(handler: (urls: readonly unknown[]) => void): Promise<() => void>;
}

export interface AuthDeps {
  store: () => SecureStore;
  fetch: typeof fetch;
  now: () => number;
  random: RandomBytes;
  hosts: ServiceHosts;
  readSetting: (key: string) => string | null;
  writeSetting: (key: string, value: string) => void;
  storeTokenReply: (reply: TokenReply) => Promise<void>;
  isDesktop: () => boolean;
  openUrl: (url: string) => Promise<void>;
  loadDeepLinks: () => Promise<DeepLinkSource>;
  /** Defaults to `CODE_EXCHANGE_TIME_LIMIT_MS`. */
  exchangeTimeLimitMs?: number;
}

/** "duplicate": the same callback was already taken by an earlier delivery, which does the sign-in. */
export type CallbackOutcome = "signed-in" | "duplicate";

export interface AuthClient {
  beginSignIn(): Promise<void>;
  completeSignIn(callbackUrl: string): Promise<CallbackOutcome>;
  useManualToken(token: string, apiBase?: string): Promise<void>;
  watchAuthCallback(handler: (url: string) => unknown): Promise<() => void>;
  openInSystemBrowser(url: string): Promise<void>;
}

export function createAuthClient(deps: AuthDeps): AuthClient {
  // Callback URLs already taken by this page. A URL is claimed before the first await, so two
  // deliveries arriving together cannot both read the verifier and send two exchanges.
  const takenCallbacks = new Set<string>();
  // Checking and consuming the stored state and verifier run one at a time, so two callbacks
  // carrying the same state (with different codes) cannot both pass.
  let consuming: Promise<unknown> = Promise.resolve();

  /** The stored verifier of the sign-in the state belongs to, consumed with its state. */
  function takePendingVerifier(state: string | null): Promise<string> {
    const take = consuming.then(async () => {
      const store = deps.store();
      if (!statesMatch(await store.get(TokenKeys.state), state)) throw new Error("oidc state mismatch");
      const verifier = await store.get(TokenKeys.verifier);
      if (!verifier) throw new Error("missing pkce verifier");
      // Consumed before the exchange: a replayed callback then fails here and never reaches the provider.
      await store.delete(TokenKeys.state);
      await store.delete(TokenKeys.verifier);
      return verifier;
    });
    consuming = take.catch(() => undefined);
    return take;
  }

  async function openInSystemBrowser(url: string): Promise<void> {
    await deps.openUrl(url);
  }

  async function beginSignIn(): Promise<void> {
    const pkce = await makePkce(deps.random);
    const store = deps.store();
    await store.set(TokenKeys.verifier, pkce.verifier);
    await store.set(TokenKeys.state, pkce.state);
    const url = authorizeUrl(signInBase(deps.readSetting, deps.hosts), pkce);
    if (!isOpenableSignInUrl(url, deps.hosts)) {
      throw new Error(`sign-in page must be served over https: ${new URL(url).origin}`);
    }
    try {
      await openInSystemBrowser(url);
    } catch (err) {
      throw new SignInPageNotOpenedError(url, err);
    }
  }

  async function completeSignIn(callbackUrl: string): Promise<CallbackOutcome> {
    const { code, state } = readCallbackParams(callbackUrl);
    if (!code) throw new Error("missing code");
    if (takenCallbacks.has(callbackUrl)) return "duplicate";
    takenCallbacks.add(callbackUrl);
    const verifier = await takePendingVerifier(state);

    const form = new URLSearchParams([
      ["grant_type", "authorization_code"],
      ["code", code],
      ["code_verifier", verifier],
      ["client_id", SIGN_IN_CLIENT_ID],
      ["redirect_uri", REDIRECT_URI],
    ]);
    // The code is single-use and its verifier already consumed, so a stalled exchange is given up
    // (request and all) and the person starts a new sign-in.
    const limit = new AbortController();
    const timer = setTimeout(() => limit.abort(), deps.exchangeTimeLimitMs ?? CODE_EXCHANGE_TIME_LIMIT_MS);
    const givenUp = new Promise<never>((_, reject) =>
      limit.signal.addEventListener("abort", () => reject(new Error(CODE_EXCHANGE_TIMEOUT_MESSAGE))),
    );
    const exchange = async () => {
      const res = await deps.fetch(`${signInBase(deps.readSetting, deps.hosts)}/oauth2/token`, {
        method: "POST",
        headers: { "Content-Type": "application/x-www-form-urlencoded" },
        body: form.toString(),
        signal: limit.signal,
      });
      if (!res.ok) throw new Error(`token exchange failed: ${res.status}`);
      return parseTokenReply(await res.json());
    };
    let reply: TokenReply;
    try {
      reply = await Promise.race([exchange(), givenUp]);
    } finally {
      clearTimeout(timer);
    }
    await deps.storeTokenReply(reply);
    return "signed-in";
  }

  async function useManualToken(token: string, apiBase?: string): Promise<void> {
    const store = deps.store();
    // A pasted token may belong to another account: a refresh token or identity left from an
    // earlier sign-in must not later replace it silently.
    await store.delete(TokenKeys.refresh);
    await store.delete(TokenKeys.identity);
    await writeAccessRecord(store, { access: token, expiresAt: deps.now() + MANUAL_TOKEN_LIFETIME_MS });
    if (apiBase) deps.writeSetting(API_BASE_KEY, apiBase);
  }

  async function watchAuthCallback(handler: (url: string) => unknown): Promise<() => void> {
    if (!deps.isDesktop()) return () => {};
    const deepLinks = await deps.loadDeepLinks();
    const deliver = (urls: readonly unknown[] | null | undefined) => {
      const url = pickCallbackUrl(urls);
      if (url) void handler(url);
    };
    try {
      deliver(await deepLinks.startUrls());
    } catch {
      /* no start URLs to look at */
    }
    return deepLinks.onUrls(deliver);
  }

  return { beginSignIn, completeSignIn, useManualToken, watchAuthCallback, openInSystemBrowser };
}

export interface SessionDeps {
  watchAuthCallback: AuthClient["watchAuthCallback"];
  completeSignIn: AuthClient["completeSignIn"];
  checkSession: () => Promise<void>;
  reportCallbackFailure: (message: string) => void;
  ensureDecided: () => void;
  log: Pick<Console, "error">;
}

/**
 * Watches for sign-in callbacks and runs the first session check; resolves with the
 * watcher's stop operation. A watcher that cannot start (windows without deep-link access)
 * is logged and replaced by a no-op, and the session check runs regardless.
 */
export async function runSessionStart(deps: SessionDeps): Promise<() => void> {
  const onCallback = async (url: string) => {
    try {
      // The delivery that took the callback first runs the session check.
      if ((await deps.completeSignIn(url)) === "duplicate") return;
    } catch (err) {
      deps.log.error("login callback failed", err);
      deps.reportCallbackFailure(errorMessage(err));
      return;
    }
    await deps.checkSession();
  };

  let stop: () => void = () => {};
  try {
    stop = await deps.watchAuthCallback(onCallback);
  } catch (err) {
    deps.log.error("sign-in callback watcher could not start", err);
  }
  try {
    await deps.checkSession();
  } catch (err) {
    deps.log.error("session check failed", err);
  }
  // Whatever happened above, the page must leave the splash.
  deps.ensureDecided();
  return stop;
}

/* ---------- the page's instance ---------- */

async function loadPageDeepLinks(): Promise<DeepLinkSource> {
  const deepLink = await import("../native/deepLink");
  return { startUrls: () => deepLink.getStartUrls(), onUrls: (handler) => deepLink.onNewUrls(handler) };
}

async function openWithShell(url: string): Promise<void> {
  const shell = await import("../native/shell");
  await shell.open(url);
}

const pageAuth = createAuthClient({
  store: secureStore,
  fetch: (input, init) => fetch(input, init),
  now: () => Date.now(),
  random: cryptoRandomBytes,
  hosts: serviceHosts,
  readSetting: readStored,
  writeSetting: writeStored,
  storeTokenReply,
  isDesktop: isDesktopShell,
  openUrl: openWithShell,
  loadDeepLinks: loadPageDeepLinks,
});

export const beginSignIn = pageAuth.beginSignIn;
export const completeSignIn = pageAuth.completeSignIn;
export const useManualToken = pageAuth.useManualToken;
export const watchAuthCallback = pageAuth.watchAuthCallback;
export const openInSystemBrowser = pageAuth.openInSystemBrowser;

/** Called once by the root component; resolves with the operation that stops the callback watching. */
export function startSession(): Promise<() => void> {
  return runSessionStart({
    watchAuthCallback,
    completeSignIn,
    checkSession,
    reportCallbackFailure: (message) => {
      loginError.value = message;
    },
    ensureDecided: () => {
      if (authState.value === "booting") authState.value = "anon";
    },
    log: console,
  });
}
