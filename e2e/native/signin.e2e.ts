// Signing in from the desktop window: the system browser gets the provider's page, the
// provider's callback comes back as a later start (or a cold start) of the program, and the
// tokens end up in the desktop's secret store.
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdirSync } from "node:fs";
import { afterAll, beforeAll, beforeEach, describe, expect, test } from "vitest";
import { startLocalService, type RunningService } from "../../local-service/src/testing";
import {
  freshProfile, openedUrls, runCopy, sleep, startApp, stubBrowserFails, waitFor, type RunningApp,
} from "./desktop";
import {
  PROFILE_PORT, TOKEN_KEYS, clearSignInSecrets, secret, shownScreen, signInKeysInPageStorage, storedAccessToken, waitForScreen,
} from "./signInState";

let service: RunningService;

beforeAll(async () => {
  service = await startLocalService({ port: PROFILE_PORT });
});
afterAll(async () => service?.stop());

/** Saves what the window "main" shows (the whole X window, as a person sees it), once painted. */
async function screenshotWindow(app: RunningApp, name: string): Promise<void> {
  await app.executeAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(null)));");
  await sleep(800); // the X window shows a frame only after the web process has handed it over

  const id = /Window id: (0x[0-9a-f]+)/.exec(execFileSync("xwininfo", ["-name", "qUELVo Desktop"], { encoding: "utf8" }))?.[1];
  if (!id) throw new Error("no window qUELVo Desktop");
  mkdirSync("test-results/screenshots", { recursive: true });
  execFileSync("import", ["-window", id, `test-results/screenshots/${name}.png`]);
}

const storedTokens = () => TOKEN_KEYS.filter((key) => secret(key) !== null);

function clickButton(app: RunningApp, text: string): Promise<unknown> {
  return app.execute(
    `const button = [...document.querySelectorAll("button")].find((b) => b.textContent === arguments[0]);
     if (!button) throw new Error("no button " + arguments[0]);
     button.click();`,
    text,
  );
}

/** Clicks "Sign in with qUELVo" and returns the authorization URL the system browser received. */
async function signInInBrowser(app: RunningApp): Promise<string> {
  const before = openedUrls().length;
  // A real click: the system browser opens only for a gesture of the user.
  await app.execute(
    `[...document.querySelectorAll("button")].find((b) => b.textContent === "Sign in with qUELVo").id = "e2e-sign-in"`,
  );
  await app.click("#e2e-sign-in");
  return waitFor(() => openedUrls().slice(before).find((url) => url.includes("/oauth2/authorize")), "the authorization URL");
}

const STALE_CALLBACK_TEXT =
  "The sign-in that came back from the browser does not belong to the one started in this window " +
  "(it may be an older sign-in link, or one from another window), so it was not used.";

const NO_BROWSER_TEXT =
  "No web browser could be opened. Open this address in a browser to sign in, then come back here.";

const loginError = (app: RunningApp) =>
  app.execute<string | null>(`return document.querySelector(".login-err")?.textContent ?? null`);

beforeEach(() => {
  service.reset();
  clearSignInSecrets();
});

describe("sign-in through the system browser", () => {
  test("the callback handed over by a later start signs the running window in", async () => {
    const app = await startApp();
    try {
      await waitForScreen(app, "login");
      await screenshotWindow(app, "desktop-login");

      // A browser that ends at once with a failure opened nothing, and the window says so.
      stubBrowserFails(true);
      try {
        const refused = await signInInBrowser(app);
        const shown = await waitFor(
          async () =>
            (await app.execute<string | null>(`return document.querySelector(".login-address__text")?.textContent ?? null`)) ??
            undefined,
          "the text saying no browser could be opened",
        );
        expect(shown).toBe(NO_BROWSER_TEXT);
        expect(await app.execute<string>(`return document.querySelector(".login-address__field").value`)).toBe(refused);
      } finally {
        stubBrowserFails(false);
      }

      const authorizeUrl = await signInInBrowser(app);
      const authorize = new URL(authorizeUrl);
      expect(authorize.origin).toBe(service.appOrigin);
      expect([...authorize.searchParams.keys()]).toEqual([
        "response_type", "client_id", "redirect_uri", "code_challenge", "code_challenge_method", "state", "scope",
      ]);
      expect(authorize.searchParams.get("client_id")).toBe("quelvo-desktop");

      const callback = await service.authorizeCallback(authorizeUrl);
      expect(callback.startsWith("quelvo://auth/callback?")).toBe(true);
      const copy = await runCopy([callback]);
      expect(copy.code).toBe(0);
      await waitForScreen(app, "signed-in");
      // The signed-in window shows the home dashboard with the service's data, not just the frame.
      await waitFor(
        async () => ((await app.execute<boolean>(`return document.body.innerText.includes("Today's Plan")`)) ? true : undefined),
        "the home dashboard",
      );
      // Let the view's entrance animation finish so the picture shows the settled dashboard.
      await app.executeAsync(
        `const done = arguments[0];
         Promise.all(document.querySelector("main").getAnimations().map((a) => a.finished)).then(() => done(null), () => done(null));`,
      );
      await screenshotWindow(app, "desktop-signed-in");

      // The provider saw one exchange, with the verifier behind the challenge it was shown.
      const exchanges = service.requests("/oauth2/token");
      expect(exchanges).toHaveLength(1);
      const form = new URLSearchParams(exchanges[0]!.body);
      expect(form.get("grant_type")).toBe("authorization_code");
      const verifier = form.get("code_verifier")!;
      expect(createHash("sha256").update(verifier).digest("base64url")).toBe(authorize.searchParams.get("code_challenge"));
      expect(exchanges[0]!.status).toBe(200);

      // Tokens live in the secret store only; the one-time sign-in values are gone.
      expect(storedTokens()).toEqual(TOKEN_KEYS);
      const me = service.requests("/api/mobile/me").at(-1);
      expect(me?.headers["authorization"]).toBe(`Bearer ${storedAccessToken()}`);
      expect(secret("quelvo.pkce.verifier")).toBeNull();
      expect(secret("quelvo.pkce.state")).toBeNull();
      expect(await signInKeysInPageStorage(app)).toEqual([]);
    } finally {
      await app.close();
    }
  });

  test("a cold start with the callback signs in, and a restart does not replay it", async () => {
    const profile = freshProfile();
    const first = await startApp({ profile });
    let callback: string;
    try {
      await waitForScreen(first, "login");
      callback = await service.authorizeCallback(await signInInBrowser(first));
    } finally {
      await first.close();
    }

    const second = await startApp({ profile, args: [callback] });
    try {
      await waitForScreen(second, "signed-in");
      expect(storedTokens()).toEqual(TOKEN_KEYS);
      expect(service.requests("/oauth2/token")).toHaveLength(1);
      expect(await signInKeysInPageStorage(second)).toEqual([]);
      // Reloading (as an organisation switch does) finds the same start URL but does not exchange it again.
      await second.execute("location.reload()");
      await waitForScreen(second, "signed-in");
      expect(service.requests("/oauth2/token")).toHaveLength(1);
    } finally {
      await second.close();
    }
  });

  test.each([
    ["a callback of another sign-in", (url: URL) => url.searchParams.set("state", "not-the-state"), STALE_CALLBACK_TEXT, 0],
    ["a provider error", (url: URL) => (url.search = `?error=access_denied&state=${url.searchParams.get("state")}`), "missing code", 0],
    ["a refused exchange", () => service.fault({ path: "/oauth2/token", status: 400, body: { error: "invalid_grant" } }), "token exchange failed: 400", 1],
  ])("%s leaves the login screen with its message and no tokens", async (_case, alter, message, exchanges) => {
    const app = await startApp();
    try {
      await waitForScreen(app, "login");
      const url = new URL(await service.authorizeCallback(await signInInBrowser(app)));
      alter(url);
      expect((await runCopy([url.toString()])).code).toBe(0);
      expect(await waitFor(async () => (await loginError(app)) ?? undefined, "the sign-in failure")).toBe(message);
      expect(await shownScreen(app)).toBe("login");
      expect(service.requests("/oauth2/token")).toHaveLength(exchanges);
      expect(storedTokens()).toEqual([]);
      expect(await signInKeysInPageStorage(app)).toEqual([]);
    } finally {
      await app.close();
    }
  });
});

test("a stalled code exchange ends with a message on the login screen, and signing in again works", async () => {
  const app = await startApp();
  try {
    await waitForScreen(app, "login");
    service.fault({ method: "POST", path: "/oauth2/token", delayMs: 30_000, times: 1 });
    const stalled = await service.authorizeCallback(await signInInBrowser(app));
    expect((await runCopy([stalled])).code).toBe(0);
    const message = await waitFor(async () => (await loginError(app)) ?? undefined, "the time-limit message", 45_000);
    expect(message).toBe("The sign-in service did not answer in time. Please sign in again.");
    expect(await shownScreen(app)).toBe("login");

    const fresh = await service.authorizeCallback(await signInInBrowser(app));
    expect(await loginError(app)).toBeNull();
    expect((await runCopy([fresh])).code).toBe(0);
    await waitForScreen(app, "signed-in");
    const codes = service.requests("/oauth2/token").map((r) => new URLSearchParams(r.body).get("code"));
    expect(codes).toEqual([new URL(stalled).searchParams.get("code"), new URL(fresh).searchParams.get("code")]);
    expect(storedTokens()).toEqual(TOKEN_KEYS);
  } finally {
    await app.close();
  }
}, 150_000);

test("a pasted token and API base sign in and are kept in the secret store", async () => {
  const app = await startApp();
  try {
    await waitForScreen(app, "login");
    const { access_token } = service.issueTokens();
    await clickButton(app, "Advanced");
    await app.execute(
      `const set = (id, value) => {
         const field = document.getElementById(id);
         field.value = value;
         field.dispatchEvent(new Event("input", { bubbles: true }));
       };
       set("login-api-base", arguments[0]);
       set("login-token", arguments[1]);`,
      ` ${service.apiOrigin} `,
      access_token,
    );
    await clickButton(app, "Use token");
    await waitForScreen(app, "signed-in");
    expect(storedAccessToken()).toBe(access_token);
    expect(secret("quelvo.tok.refresh")).toBeNull();
    expect(await app.execute("return localStorage.getItem('quelvo.api.base')")).toBe(service.apiOrigin);
    expect(await signInKeysInPageStorage(app)).toEqual([]);
  } finally {
    await app.close();
  }
});
