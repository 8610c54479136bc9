// Builds the client-core test page for a running local service and opens it in a fresh Chromium profile.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import type { BrowserContext, Page } from "playwright-core";
import { launchFreshProfile, localHostsDefine } from "../harness";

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
    define: localHostsDefine(port),
    build: { outDir: resolve(outDir), emptyOutDir: true, target: "es2022", minify: false },
  });
}

/**
 * A fresh browser profile (own storage and IndexedDB) with the page loaded and its core ready.
 * `pinApiBase` pins the API base to the page's origin before the page starts, as the hosted
 * app's start-up script does on the service's domain.
 */
export async function openCorePage(
  origin: string,
  options: { pinApiBase?: boolean } = {},
): Promise<{ context: BrowserContext; page: Page; close(): Promise<void> }> {
  const profile = await launchFreshProfile({ fakes: [] });
  const { context } = profile;
  try {
    if (options.pinApiBase) {
      await context.addInitScript(() => localStorage.setItem("quelvo.api.base", location.origin));
    }
    const page = context.pages()[0] ?? (await context.newPage());
    await page.goto(`${origin}/`);
    await page.waitForFunction(() => typeof window.__core === "object");
    return { context, page, close: profile.close };
  } catch (err) {
    await profile.close();
    throw err;
  }
}
