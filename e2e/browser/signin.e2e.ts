// Signing in on the hosted page in Chromium against the local service.
import { mkdirSync } from "node:fs";
import { beforeAll, describe, expect, it } from "vitest";
import type { BrowserContext, Page } from "playwright-core";
import { useAppEnv } from "./harness";

const SCREENSHOTS = "test-results/screenshots";

const app = useAppEnv();
let context: BrowserContext;
let page: Page;

beforeAll(() => {
  mkdirSync(SCREENSHOTS, { recursive: true });
});

async function openApp(): Promise<void> {
  ({ context, page } = await app.open({ context: { viewport: { width: 1100, height: 760 } } }));
}

const loginScreen = () => page.locator(".login-screen");
const signedIn = () => page.locator("[data-app-shell]");

describe("login screen", () => {
  it("is shown without a session, in the dark and the light theme", async () => {
    await openApp();
    await loginScreen().waitFor();
    await expect(page.locator(".login-card h1").textContent()).resolves.toBe("Your entire qUELVo, one thought away.");
    await page.screenshot({ path: `${SCREENSHOTS}/login-dark.png` });
    await page.getByRole("button", { name: "Advanced" }).click();
    await page.screenshot({ path: `${SCREENSHOTS}/login-dark-advanced.png` });
    await page.evaluate(() => localStorage.setItem("quelvo.zintu.theme", "light"));
    await page.reload();
    await page.getByRole("button", { name: "Advanced" }).click();
    await page.screenshot({ path: `${SCREENSHOTS}/login-light-advanced.png` });
  });
});

describe("hosted page", () => {
  it("signs in through the web console and continues on its cookie session", async () => {
    await openApp();
    await loginScreen().waitFor();
    const consoleTab = context.waitForEvent("page");
    await page.getByRole("button", { name: "Sign in with qUELVo" }).click();
    const consolePage = await consoleTab;
    await consolePage.waitForLoadState();
    expect(new URL(consolePage.url()).origin).toBe(app.service.consoleOrigin);
    // The app tab has no way back to the console tab (opened without an opener).
    await expect(consolePage.evaluate(() => window.opener)).resolves.toBeNull();

    const continueButton = page.getByRole("button", { name: "I've signed in — continue" });
    await expect(page.getByText("Signed in? Come back to this tab and continue.").isVisible()).resolves.toBe(true);
    await page.screenshot({ path: `${SCREENSHOTS}/login-continue.png` });

    // Before the console sign-in, continuing finds no session and changes nothing.
    const probesBefore = app.service.requests("/api/mobile/me").length;
    await continueButton.click();
    await expect.poll(() => app.service.requests("/api/mobile/me").length).toBeGreaterThan(probesBefore);
    expect(app.service.requests("/api/mobile/me").at(-1)?.status).toBe(401);
    await page.waitForFunction(() => !document.querySelector(".login-card button[disabled]"));
    expect(await loginScreen().isVisible()).toBe(true);
    expect(await page.locator(".login-err").count()).toBe(0);

    await consolePage.locator("#sign-in").click();
    await consolePage.locator("#signed-in").waitFor();
    await continueButton.click();
    await signedIn().waitFor();

    const me = app.service.requests("/api/mobile/me").at(-1);
    expect(me?.host).toBe("app.localhost");
    expect(me?.headers["authorization"]).toBeUndefined();
    expect(me?.headers["cookie"]).toContain("quelvo_session=");
  });

  it("starts signed in when the cookie session already exists", async () => {
    ({ page } = await app.open({ signedIn: true }));
    await signedIn().waitFor();
  });
});

describe("pasted token", () => {
  it("signs in with a token and a trimmed API base, and ignores a blank token", async () => {
    await openApp();
    await loginScreen().waitFor();
    await page.getByRole("button", { name: "Advanced" }).click();
    const useToken = page.getByRole("button", { name: "Use token" });

    await page.locator("#login-token").fill("   ");
    await useToken.click();
    expect(await loginScreen().isVisible()).toBe(true);

    const { access_token } = app.service.issueTokens();
    await page.locator("#login-api-base").fill(`  ${app.service.apiOrigin}  `);
    await page.locator("#login-token").fill(` ${access_token} `);
    await useToken.click();
    await signedIn().waitFor();

    const stored = await page.evaluate(() => ({
      base: localStorage.getItem("quelvo.api.base"),
      record: JSON.parse(localStorage.getItem("quelvo.tok.access_record") ?? "null") as { access_token: string; expires_at: number } | null,
      refresh: localStorage.getItem("quelvo.tok.refresh"),
    }));
    expect(stored.base).toBe(app.service.apiOrigin);
    expect(stored.record?.access_token).toBe(access_token);
    const expiresAt = stored.record?.expires_at ?? 0;
    expect(stored.refresh).toBeNull();
    expect(expiresAt - Date.now()).toBeGreaterThan(3_500_000);
    expect(expiresAt - Date.now()).toBeLessThanOrEqual(3_600_000);

    const me = app.service.requests("/api/mobile/me").at(-1);
    expect(me?.headers["authorization"]).toBe(`Bearer ${access_token}`);
  });
});
