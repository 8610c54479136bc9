// The document viewer of the real web app, as the hosted page signed in with a console cookie.
// Documents are asked for the way every view asks: through the app's own `openDocument`.
import type { BrowserContext, Page } from "playwright-core";
import { saveScreenshot, type AppOpener } from "./harness";

export interface OpenRequest {
  page?: number;
  section?: string;
  search?: string;
}

/** A signed-in page showing the shell, with the document canvas's code loaded. */
export async function openViewerShell(app: AppOpener, route = "/home"): Promise<{ context: BrowserContext; page: Page }> {
  const opened = await app.open({ route, signedIn: true, context: { viewport: { width: 1600, height: 1000 } } });
  await opened.page.waitForSelector("[data-app-shell]");
  return opened;
}

/**
 * Calls the app's `openDocument` in the page: the loaded script that defines it is found by its
 * text and imported again, which gives the same module instance the app uses. The function found
 * is kept on the page, so later requests in the same page call it at once.
 */
export async function requestDocument(page: Page, path: string, request: OpenRequest = {}): Promise<void> {
  await findDocumentOpener(page);
  await page.evaluate(
    ([p, r]) => {
      const open = (window as unknown as Record<string, unknown>)["__quelvoOpenDocument"];
      (open as (path: string, options: unknown) => void)(p, r);
    },
    [path, request] as const,
  );
}

/** Finds the app's `openDocument` (once per page) and keeps it on the page. */
export async function findDocumentOpener(page: Page): Promise<void> {
  if (await page.evaluate(() => typeof (window as unknown as Record<string, unknown>)["__quelvoOpenDocument"] === "function")) return;
  await page.waitForFunction(async () => {
    const scripts = performance.getEntriesByType("resource").map((e) => e.name).filter((n) => /\/assets\/[^/]+\.js$/.test(n));
    for (const url of scripts) {
      const text = await (await fetch(url)).text();
      if (text.includes("nonce: lastNonce")) return true;
    }
    return false;
  }, undefined, { timeout: 30_000 });
  await page.evaluate(async () => {
    const scripts = performance.getEntriesByType("resource").map((e) => e.name).filter((n) => /\/assets\/[^/]+\.js$/.test(n));
    for (const url of scripts) {
      const text = await (await fetch(url)).text();
      if (!text.includes("nonce: lastNonce")) continue;
      // Written as text so the test runner does not rewrite this import for Node.
      const importModule = new Function("url", "return import(url)") as (url: string) => Promise<Record<string, unknown>>;
      const mod = await importModule(url);
      const open = Object.values(mod).find((v) => typeof v === "function" && String(v).includes("lastNonce"));
      if (typeof open === "function") {
        (window as unknown as Record<string, unknown>)["__quelvoOpenDocument"] = open;
        return;
      }
    }
    throw new Error("openDocument is not in the page");
  });
}

/** The viewer's active tab has reached this phase. */
export async function waitForPhase(page: Page, phase: "ready" | "error" | "empty" | "folder"): Promise<void> {
  const selectors = {
    ready: ".viewer-host.is-ready",
    error: ".viewer-state-error",
    empty: ".viewer-state h3:text-is('Empty file')",
    folder: ".viewer-state h3:text-is('This is a folder')",
  } as const;
  await page.waitForSelector(selectors[phase], { timeout: 60_000 });
}

/** The controller root of the active tab (the visible one). */
export const activeDoc = ".viewer-host > .viewer-canvas:not([hidden])";

export function viewerScreenshot(page: Page, name: string): Promise<void> {
  return saveScreenshot(page, "/tmp/shots-documents", name);
}
