// The app shell in Chromium against the local service: palette, popovers, New menu,
// appearance that survives a reload, and a dashboard that stays whole when every read fails.
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { useAppEnv } from "./harness";
import { openShell, shellScreenshot } from "./shellHarness";

const app = useAppEnv();
let page: Page;

async function open(route = "/home") {
  ({ page } = await openShell(app, route));
}

const openPanels = () => page.locator("[data-popover-panel]").evaluateAll((els) => els.map((e) => e.getAttribute("data-popover-panel")));
const focusedText = () => page.evaluate(() => (document.activeElement as HTMLElement | null)?.textContent ?? "");
const zintuTheme = () => page.evaluate(() => document.documentElement.getAttribute("data-zintu-theme"));

describe("command palette", () => {
  it("runs a theme command from the keyboard and gives the focus back", async () => {
    await open();
    await page.locator("[data-search-button]").focus();
    await page.keyboard.press("Enter");
    await page.locator(".cmdk-input").waitFor();
    const titles = () => page.locator(".cmdk-item-title").allTextContents();
    expect(await titles()).toHaveLength(22);

    await page.keyboard.type("th");
    expect(await titles()).toEqual(["Theme · dark", "Theme · light", "Theme · pastel", "Theme · natural"]);
    for (let i = 0; i < 6; i++) await page.keyboard.press("ArrowDown");
    expect(await page.locator(".cmdk-item.is-active .cmdk-item-title").textContent()).toBe("Theme · natural");
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("Enter");

    await page.locator(".cmdk").waitFor({ state: "detached" });
    expect(await zintuTheme()).toBe("pastel");
    expect(await focusedText()).toContain("Search or run a command");
  });

  it("Control+K toggles it; no rows means Enter does nothing; Escape returns the focus", async () => {
    await open();
    await page.locator("[data-search-button]").focus();
    await page.keyboard.press("Control+k");
    await page.keyboard.type("zz");
    expect(await page.locator(".cmdk-empty").textContent()).toBe("No matching commands");
    await page.keyboard.press("Enter");
    expect(await page.locator(".cmdk").count()).toBe(1);
    await page.keyboard.press("Escape");
    await page.locator(".cmdk").waitFor({ state: "detached" });
    expect(await focusedText()).toContain("Search or run a command");

    await page.keyboard.press("Control+k");
    await page.locator(".cmdk").waitFor();
    await page.keyboard.press("Control+k");
    await page.locator(".cmdk").waitFor({ state: "detached" });

    // A click inside the box keeps it open; a click on the backdrop closes it.
    await page.keyboard.press("Control+k");
    await page.locator(".cmdk-input-row").click();
    expect(await page.locator(".cmdk").count()).toBe(1);
    await page.mouse.click(20, 880);
    await page.locator(".cmdk").waitFor({ state: "detached" });
  });

  it("a navigation command opens its view and its chip", async () => {
    await open();
    await page.keyboard.press("Control+k");
    await page.keyboard.type("memo");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => location.hash === "#/sessions");
    // The chip strip renders after the route has changed.
    await expect.poll(() => page.locator("[data-chip]").allTextContents()).toEqual(["Memory"]);
  });
});

describe("header popovers", () => {
  it("only one is open; an outside press and Escape close it", async () => {
    await open();
    await page.getByRole("button", { name: "Organization" }).click();
    expect(await openPanels()).toEqual(["org"]);
    await page.locator('[data-popover="new"] > button').click();
    expect(await openPanels()).toEqual(["new"]);
    await page.mouse.click(500, 700);
    expect(await openPanels()).toEqual([]);
    await page.locator('[data-popover="new"] > button').click();
    await page.keyboard.press("Escape");
    expect(await openPanels()).toEqual([]);
  });

  it("New → Task opens the plan route and confirms with a toast", async () => {
    await open();
    await page.locator('[data-popover="new"] > button').click();
    await page.getByRole("menuitem", { name: "Task" }).click();
    await page.waitForFunction(() => location.hash === "#/plan");
    expect(await page.locator("[data-toast]").textContent()).toBe("New task · opening Task");
    expect(await openPanels()).toEqual([]);
  });

  it("a theme chosen in the appearance popover persists across a reload", async () => {
    await open();
    await page.getByRole("button", { name: "Appearance" }).click();
    await page.getByRole("button", { name: "Natural" }).click();
    await page.getByRole("button", { name: "violet" }).click();
    expect(await openPanels()).toEqual(["theme"]);
    expect(await zintuTheme()).toBe("natural");
    await page.reload();
    await page.waitForSelector("[data-app-shell]");
    expect(await zintuTheme()).toBe("natural");
    expect(await page.evaluate(() => document.documentElement.style.getPropertyValue("--accent"))).toBe("#a78bfa");
  });
});

describe("home dashboard", () => {
  it("shows the service's counts", async () => {
    await open();
    const brief = page.locator("[data-home-brief]");
    await page.waitForFunction(() => !document.querySelector("[data-home-brief]")?.textContent?.includes("Pulling"));
    expect(await brief.textContent()).toMatch(/^Good (morning|afternoon|evening), Owner\. You have \d+ /);
    await page.locator('[data-home-card="plan"] button').first().waitFor();
  });

  it("stays whole when every read fails", async () => {
    for (const path of ["/api/mobile/projects", "/api/mobile/nextsteps", "/api/mobile/risks", "/api/mobile/sessions", "/api/mobile/meetings"]) {
      app.service.fault({ path, status: 500, body: { error: "down" } });
    }
    await open();
    await page.waitForFunction(() => document.querySelector('[data-home-card="risks"]')?.textContent?.includes("No active risks logged."));
    expect(await page.locator("[data-home-brief]").textContent()).toMatch(/You have 0 open next steps, and your vault holds 0 recorded sessions to draw on\.$/);
    expect(await page.locator('[data-home-card="plan"]').textContent()).toContain("Nothing open. Open Plan to block your day.");
    expect(await page.locator('[data-home-card="meetings"]').textContent()).toContain("Capture a meeting with one click.");
    await page.getByRole("button", { name: "Project focus" }).click();
    expect(await page.locator('[data-popover-panel="proj"] [role="menuitem"]').allTextContents()).toEqual(["All work"]);
  });
});

describe("themes", () => {
  it("screenshots of the shell in every theme", async () => {
    await open();
    for (const theme of ["dark", "light", "pastel", "natural"]) {
      await page.evaluate((t) => localStorage.setItem("quelvo.zintu.theme", t), theme);
      await page.reload();
      await page.waitForSelector("[data-app-shell]");
      await page.waitForFunction(() => document.querySelector('[data-home-card="risks"] button'));
      expect(await zintuTheme()).toBe(theme);
      await shellScreenshot(page, `shell-${theme}`);
    }
  });
});
