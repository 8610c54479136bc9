// The session check inside the desktop window: tokens come only from the desktop's secret store,
// and without them the window asks nothing of the service (no cookie probe in the shell).
import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
import { startLocalService, type RunningService } from "../../local-service/src/testing";
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { freshProfile, invokeInPage, startApp, waitFor, type RunningApp } from "./desktop";
import {
  BUILD_PROFILE, PROFILE_PORT, SECRET_SERVICE, clearSignInSecrets, keepInKeyring, secret, signInKeysInPageStorage, waitForScreen,
} from "./signInState";

let service: RunningService;

beforeAll(async () => {
  service = await startLocalService({ port: PROFILE_PORT });
});
afterAll(async () => service?.stop());

beforeEach(() => {
  service.reset();
  clearSignInSecrets();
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
    await keepInKeyring([
      ["quelvo.tok.access", tokens.access_token],
      ["quelvo.tok.expires_at", String(Date.now() + 3_600_000)],
    ]);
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

  // Tokens the window still takes for valid, but the service does not (it forgot its grants, or
  // withdrew the access token): one refresh, then the workspace or the login screen.
  test.each([
    ["the service forgot the whole sign-in", "login", () => service.reset(), 400],
    ["the service withdrew only the access token", "signed-in", () => service.expireAccessTokens(), 200],
  ])("when %s, the window refreshes once and shows the %s screen", async (_case, screen, forget, refreshStatus) => {
    const tokens = service.issueTokens();
    await keepInKeyring([
      ["quelvo.tok.access", tokens.access_token],
      ["quelvo.tok.refresh", tokens.refresh_token],
      ["quelvo.tok.expires_at", String(Date.now() + 3_600_000)],
    ]);
    forget();
    service.clearLog();

    const app = await startApp();
    try {
      await waitForScreen(app, screen);
      const refreshes = service.requests("/oauth2/token");
      expect(refreshes.map((r) => r.status)).toEqual([refreshStatus]);
      if (screen === "login") {
        expect(await loginText(app)).toBe("Your sign-in is no longer accepted by the service. Sign in again to continue.");
      } else {
        const me = service.requests("/api/mobile/me").filter((r) => r.method === "GET");
        expect(me.map((r) => r.status).slice(0, 2)).toEqual([401, 200]);
      }
      // Nothing more is tried behind the screen.
      await new Promise((resolve) => setTimeout(resolve, 1000));
      expect(service.requests("/oauth2/token")).toHaveLength(1);
    } finally {
      await app.close();
    }
  });
});

const loginText = (app: RunningApp) => app.execute<string | null>(`return document.querySelector(".login-err")?.textContent ?? null`);

// A local build and the release build on one desktop: neither finds the other's tokens (the
// release one would send them to the production service) nor its page storage.
describe.skipIf(BUILD_PROFILE === "release")("a non-release build beside the release build", () => {
  const RELEASE_SERVICE = "io.quelvo.desktop";
  const releaseSecret = (key: string, value: string | null) => {
    const attributes = ["service", RELEASE_SERVICE, "username", key, "target", "default"];
    if (value === null) execFileSync("secret-tool", ["clear", ...attributes]);
    else execFileSync("secret-tool", ["store", "--label", `${key} (release)`, ...attributes], { input: value });
  };
  const releaseLookup = (key: string) => {
    try {
      return execFileSync("secret-tool", ["lookup", "service", RELEASE_SERVICE, "username", key], { encoding: "utf8" });
    } catch {
      return null;
    }
  };

  test("keeps its secrets and web data apart from the release build's", async () => {
    const released = service.issueTokens();
    releaseSecret("quelvo.tok.access", released.access_token);
    releaseSecret("quelvo.tok.expires_at", String(Date.now() + 3_600_000));
    const profile = freshProfile();
    const app = await startApp({ profile });
    try {
      // The release build's sign-in is not this build's.
      await waitForScreen(app, "login");
      expect(await invokeInPage(app, "kv_get", { key: "quelvo.tok.access" })).toEqual({ ok: true, value: null });
      expect(service.requests("/api/mobile/me")).toEqual([]);

      expect(await invokeInPage(app, "kv_set", { key: "quelvo.tok.access", value: "local-only" })).toMatchObject({ ok: true });
      expect(secret("quelvo.tok.access")).toBe("local-only");
      expect(releaseLookup("quelvo.tok.access")).toBe(released.access_token);

      const dataHome = profile.env.XDG_DATA_HOME!;
      await app.execute("localStorage.setItem('e2e.profile', 'kept')");
      await waitFor(() => existsSync(join(dataHome, `io.quelvo.desktop.${BUILD_PROFILE}`, "webview")), "the web data folder");
      expect(existsSync(join(dataHome, RELEASE_SERVICE, "webview"))).toBe(false);
      expect(SECRET_SERVICE).toBe(`io.quelvo.desktop.${BUILD_PROFILE}`);
    } finally {
      await app.close();
      releaseSecret("quelvo.tok.access", null);
      releaseSecret("quelvo.tok.expires_at", null);
    }
  });
});
