// The session check inside the desktop window: tokens come only from the desktop's secret store,
// and without them the window asks nothing of the service (no cookie probe in the shell).
import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
import { startLocalService, type RunningService } from "../../local-service/src/testing";
import { invokeInPage, startApp, waitFor } from "./desktop";
import { PROFILE_PORT, clearSignInSecrets, signInKeysInPageStorage, waitForScreen } from "./signInState";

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
