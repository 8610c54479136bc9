// Builds the client-core test page for a running local service and opens it in Chromium.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";

const FIXTURE_ROOT = fileURLToPath(new URL(".", import.meta.url));

/** A fresh output folder for the page; the local service is started with it as its web app. */
export function makeFixtureDist(): { dir: string; remove(): void } {
  const dir = mkdtempSync(join(tmpdir(), "quelvo-core-page-"));
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

/** Bundles the page with the local profile's hosts on the service's actual port. */
export async function buildFixturePage(outDir: string, port: number): Promise<void> {
  await build({
    root: FIXTURE_ROOT,
    configFile: false,
    logLevel: "silent",
    base: "/",
    define: {
      __SERVICE_HOSTS__: JSON.stringify({
        serviceDomain: "localhost", appHost: "app.localhost", mobileApiHost: "m.localhost",
        consoleHost: "console.localhost", scheme: "http", port,
      }),
    },
    build: { outDir: resolve(outDir), emptyOutDir: true, target: "es2022", minify: false },
  });
}

export async function launchChromium(): Promise<Browser> {
  return chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"],
  });
}

/**
 * A new browser profile (own storage and IndexedDB) with the page loaded and its core ready.
 * `pinApiBase` pins the API base to the page's origin before the page starts, as the hosted
 * app's start-up script does on the service's domain.
 */
export async function openCorePage(
  browser: Browser,
  origin: string,
  options: { pinApiBase?: boolean } = {},
): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext();
  if (options.pinApiBase) {
    await context.addInitScript(() => localStorage.setItem("quelvo.api.base", location.origin));
  }
  const page = await context.newPage();
  await page.goto(`${origin}/`);
  await page.waitForFunction(() => typeof window.__core === "object");
  return { context, page };
}
