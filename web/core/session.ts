/**
 * Session state: whether the user is signed in.
 *
 * - `authState`: "booting" until the first check, then "authed" or "anon".
 * - `probeCookieSession`: does the service accept the page's cookies (hosted page sign-in)?
 * - `checkSession`: decides `authState`; when checks overlap, the one started last decides.
 */
import { signal } from "@preact/signals";
import { readStored } from "./browserStorage";
import { isDesktopShell } from "./host";
import { EndpointTable } from "./endpoints";
import { loadOrgs } from "./orgs";
import { startOutboxReplay } from "./outboxReplay";
import { API_BASE_KEY } from "./storageKeys";
import { getAccessToken } from "./tokens";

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

async function decideSession(): Promise<AuthState> {
  if (await getAccessToken()) {
    await loadOrgs();
    return "authed";
  }
  // Inside the desktop shell only tokens sign in; no request is sent without one.
  if (isDesktopShell() || !(await probeCookieSession())) return "anon";
  await loadOrgs();
  return "authed";
}

let latestCheck = 0;

export async function checkSession(): Promise<void> {
  const check = ++latestCheck;
  let next: AuthState;
  try {
    next = await decideSession();
  } catch {
    next = "anon";
  }
  // An older check that ends late must not undo what a newer one (after a sign-in) found.
  if (check !== latestCheck) return;
  authState.value = next;
  if (next === "authed") startOutboxReplay();
}
