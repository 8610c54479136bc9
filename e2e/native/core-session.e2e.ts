// The session check inside the desktop window: tokens come only from the desktop's secret store,
// and without them the window asks nothing of the service (no cookie probe in the shell).
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
import { startLocalService, type RunningService } from "../../local-service/src/testing";
import { invokeInPage, startApp, waitFor, type RunningApp } from "./desktop";

// The executable is built for the local profile, so the service must listen on its port.
const PROFILE_PORT = (JSON.parse(readFileSync("profiles/local.json", "utf8")) as { port: number }).port;
const SECRET_SERVICE = "io.quelvo.desktop";
const SIGN_IN_KEYS = [
  "quelvo.tok.access", "quelvo.tok.refresh", "quelvo.tok.expires_at", "quelvo.tok.identity",
  "quelvo.pkce.verifier", "quelvo.pkce.state",
];

let service: RunningService;

beforeAll(async () => {
  service = await startLocalService({ port: PROFILE_PORT });
});
afterAll(async () => service?.stop());

function clearSecrets(): void {
  for (const key of SIGN_IN_KEYS) {
    try {
      execFileSync("secret-tool", ["clear", "service", SECRET_SERVICE, "username", key]);
    } catch {
      /* nothing stored under that key */
    }
  }
}

const shownScreen = (app: RunningApp) =>
  app.execute<string>(
    `if (document.querySelector(".login-screen")) return "login";
     if (document.querySelector(".boot-splash")) return "splash";
     return document.getElementById("app")?.childElementCount ? "signed-in" : "empty";`,
  );

const waitForScreen = (app: RunningApp, wanted: string) =>
  waitFor(async () => ((await shownScreen(app)) === wanted ? true : undefined), `the ${wanted} screen`);

const signInKeysInPageStorage = (app: RunningApp) =>
  app.execute<string[]>(`return Object.keys(localStorage).filter((k) => /^quelvo\\.(tok|pkce)\\./.test(k))`);

beforeEach(() => {
  service.reset();
  clearSecrets();
});

describe("session check in the desktop window", () => {
  test("with an empty keyring it shows the login screen without sending any request", async () => {
    const app = await startApp();
    try {
      await waitForScreen(app, "login");
      // Give a late request the chance to show up before counting.
      await new Promise((resolve) => setTimeout(resolve, 1000));
      expect(service.requests()).toEqual([]);
      expect(await signInKeysInPageStorage(app)).toEqual([]);
    } finally {
      await app.close();
    }
  });

  test("with tokens kept in the keyring by an earlier run it signs in and sends them as the bearer", async () => {
    const tokens = service.issueTokens();
    const first = await startApp();
    try {
      await waitForScreen(first, "login");
      for (const [key, value] of [
        ["quelvo.tok.access", tokens.access_token],
        ["quelvo.tok.expires_at", String(Date.now() + 3_600_000)],
      ]) {
        expect(await invokeInPage(first, "kv_set", { key, value })).toMatchObject({ ok: true });
      }
    } finally {
      await first.close();
    }
    service.clearLog();

    const app = await startApp();
    try {
      await waitForScreen(app, "signed-in");
      const me = await waitFor(() => service.requests("/api/mobile/me").find((r) => r.method === "GET"), "the organisation request");
      expect(me.headers["authorization"]).toBe(`Bearer ${tokens.access_token}`);
      expect(service.requests("/oauth2/token")).toEqual([]);
      expect(await signInKeysInPageStorage(app)).toEqual([]);
    } finally {
      await app.close();
    }
  });
});
