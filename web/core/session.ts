/**
 * Session state: whether the user is signed in.
 *
 * - `authState`: "booting" until the first check, then "authed" or "anon".
 * - `probeCookieSession`: does the service accept the page's cookies (hosted page sign-in)?
 * - `checkSession`: decides `authState`; when checks overlap, the one started last decides. A token
 *   the service refuses (401) although it has not expired gets one refresh; when that fails too,
 *   the login screen is shown rather than an empty workspace whose every request fails.
 */
import { signal } from "@preact/signals";
import { readStored } from "./browserStorage";
import { isDesktopShell } from "./host";
import { EndpointTable } from "./endpoints";
import { loadOrgs } from "./orgs";
import { startOutboxReplay } from "./outboxReplay";
import { API_BASE_KEY } from "./storageKeys";
import { loginError } from "./loginState";
import { getAccessToken, refreshTokens } from "./tokens";

export type AuthState = "booting" | "authed" | "anon";

export const authState = signal<AuthState>("booting");

/** GET "/api/mobile/me" with cookies only, against the pinned base (no default host). */
export async function probeCookieSession(): Promise<boolean> {
  try {
    const base = readStored(API_BASE_KEY) ?? "";
    const res = await fetch(`${base}${EndpointTable.me}`, {
      credentials: "include",
      headers: { Accept: "application/json" },
      cache: "no-store",
    });
    await res.body?.cancel().catch(() => undefined);
    return res.ok;
  } catch {
    return false;
  }
}

/** Shown on the login screen when the service no longer accepts the stored sign-in. */
export const SIGN_IN_ENDED_TEXT = "Your sign-in is no longer accepted by the service. Sign in again to continue.";

/** "refused": the service turned the stored sign-in down, even after one refresh. */
type Decision = Exclude<AuthState, "booting"> | "refused";

/** With a token this page takes for valid: signed in unless the service refuses it even after one refresh. */
async function decideWithToken(): Promise<Decision> {
  if ((await loadOrgs()) !== "unauthorized") return "authed";
  try {
    await refreshTokens();
  } catch {
    return "refused";
  }
  return (await loadOrgs()) === "unauthorized" ? "refused" : "authed";
}

async function decideSession(): Promise<Decision> {
  if (await getAccessToken()) return decideWithToken();
  // Inside the desktop shell only tokens sign in; no request is sent without one.
  if (isDesktopShell() || !(await probeCookieSession())) return "anon";
  await loadOrgs();
  return "authed";
}

let latestCheck = 0;

export async function checkSession(): Promise<void> {
  const check = ++latestCheck;
  let decision: Decision;
  try {
    decision = await decideSession();
  } catch {
    decision = "anon";
  }
  // An older check that ends late must not undo what a newer one (after a sign-in) found.
  if (check !== latestCheck) return;
  const next = decision === "refused" ? "anon" : decision;
  if (decision === "refused") loginError.value = SIGN_IN_ENDED_TEXT;
  authState.value = next;
  if (next === "authed") startOutboxReplay();
}
