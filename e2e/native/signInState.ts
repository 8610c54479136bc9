// What a sign-in leaves behind in the desktop's session: entries in the secret store (through the
// keyring, as any other client sees them) and, wrongly, keys in the page's browser storage.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import type { RunningService } from "../../local-service/src/testing";
import { invokeInPage, startApp, waitFor, type Profile, type RunningApp } from "./desktop";

/** The executable is built for the local profile, so the service must listen on its port. */
export const PROFILE_PORT = (JSON.parse(readFileSync("profiles/local.json", "utf8")) as { port: number }).port;

/** The build's profile: every profile but release keeps its secrets under its own service name. */
export const BUILD_PROFILE = process.env.PROFILE || "local";
export const SECRET_SERVICE = BUILD_PROFILE === "release" ? "io.quelvo.desktop" : `io.quelvo.desktop.${BUILD_PROFILE}`;

export const TOKEN_KEYS = ["quelvo.tok.access_record", "quelvo.tok.refresh", "quelvo.tok.identity"];
/** The access token and its expiry as two entries, as earlier versions stored them. */
export const EARLIER_TOKEN_KEYS = ["quelvo.tok.access", "quelvo.tok.expires_at"];
export const SIGN_IN_KEYS = [...TOKEN_KEYS, ...EARLIER_TOKEN_KEYS, "quelvo.pkce.verifier", "quelvo.pkce.state"];

/** The stored value of `key`, or null. */
export function secret(key: string): string | null {
  try {
    return execFileSync("secret-tool", ["lookup", "service", SECRET_SERVICE, "username", key], { encoding: "utf8" });
  } catch {
    return null; // secret-tool exits 1 when there is no such entry
  }
}

/** The access token of the stored access record, or null. */
export function storedAccessToken(): string | null {
  const record = secret("quelvo.tok.access_record");
  return record === null ? null : ((JSON.parse(record) as { access_token?: string }).access_token ?? null);
}

export function clearSignInSecrets(): void {
  for (const key of SIGN_IN_KEYS) {
    try {
      execFileSync("secret-tool", ["clear", "service", SECRET_SERVICE, "username", key]);
    } catch {
      /* nothing stored under that key */
    }
  }
}

/** Token and sign-in keys found in the page's localStorage (there should be none in the desktop). */
export function signInKeysInPageStorage(app: RunningApp): Promise<string[]> {
  return app.execute<string[]>(`return Object.keys(localStorage).filter((k) => /^quelvo\\.(tok|pkce)\\./.test(k))`);
}

/** Which screen the window shows: "splash", "login", "signed-in" (the app shell) or "empty". */
export function shownScreen(app: RunningApp): Promise<string> {
  return app.execute<string>(
    `if (document.querySelector(".login-screen")) return "login";
     if (document.querySelector(".boot-splash")) return "splash";
     return document.querySelector("[data-app-shell]") ? "signed-in" : "empty";`,
  );
}

export const waitForScreen = (app: RunningApp, wanted: string) =>
  waitFor(async () => ((await shownScreen(app)) === wanted ? true : undefined), `the ${wanted} screen`);

/** Puts entries in the keyring the way an earlier run of the program did: through a first window on the login screen. */
export async function keepInKeyring(entries: Array<[key: string, value: string]>): Promise<void> {
  const first = await startApp();
  try {
    await waitForScreen(first, "login");
    for (const [key, value] of entries) {
      const stored = (await invokeInPage(first, "kv_set", { key, value })) as { ok?: boolean };
      if (stored?.ok !== true) throw new Error(`kv_set ${key} failed: ${JSON.stringify(stored)}`);
    }
  } finally {
    await first.close();
  }
}

/**
 * A signed-in window: tokens put in the keyring by a first run, then a fresh start that finds
 * them. With `profile`, that start uses it, so a later start on the same profile finds what the
 * page stored.
 */
export async function startSignedInApp(service: RunningService, profile?: Profile): Promise<RunningApp> {
  clearSignInSecrets();
  const tokens = service.issueTokens();
  // Stored as earlier versions did (two entries): the client still reads them.
  await keepInKeyring([
    ["quelvo.tok.access", tokens.access_token],
    ["quelvo.tok.expires_at", String(Date.now() + 3_600_000)],
  ]);
  const app = await startApp({ profile });
  await waitForScreen(app, "signed-in");
  return app;
}
