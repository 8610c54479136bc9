// The document viewer inside the desktop window: a cited PDF opens with pdf.js and its worker
// from the embedded assets under the window's content security policy, and a viewer window opens.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { startLocalService, type RunningService } from "../../local-service/src/testing";
import { invokeInPage, startApp, testMarkers, waitFor, type RunningApp } from "./desktop";
import { PROFILE_PORT, clearSignInSecrets, waitForScreen } from "./signInState";

let service: RunningService;

beforeAll(async () => {
  service = await startLocalService({ port: PROFILE_PORT });
});
afterAll(async () => service?.stop());

/** A signed-in window: tokens put in the keyring by a first run, then a fresh start. */
async function signedInApp(): Promise<RunningApp> {
  clearSignInSecrets();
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
  const app = await startApp();
  await waitForScreen(app, "signed-in");
  return app;
}

/** Calls the app's own `openDocument`, found among the scripts the page has loaded. */
function requestDocument(app: RunningApp, path: string, options: Record<string, unknown> = {}) {
  return app.executeAsync<string | null>(
    `const [path, options, done] = arguments;
     (async () => {
       for (let attempt = 0; attempt < 100; attempt++) {
         const scripts = performance.getEntriesByType("resource").map((e) => e.name).filter((n) => /\\/assets\\/[^/]+\\.js$/.test(n));
         for (const url of scripts) {
           const text = await (await fetch(url)).text();
           if (!text.includes("lastNonce")) continue;
           const mod = await import(url);
           const open = Object.values(mod).find((v) => typeof v === "function" && String(v).includes("lastNonce"));
           if (open) { open(path, options); return null; }
         }
         await new Promise((r) => setTimeout(r, 200));
       }
       return "openDocument is not in the page";
     })().then(done, (e) => done(String(e)));`,
    path,
    options,
  );
}

describe("document viewer in the desktop window", () => {
  test("a cited PDF opens at its page with pdf.js, and the viewer opens a window of its own", async () => {
    const app = await signedInApp();
    try {
      expect(await requestDocument(app, "docs/field-handbook.pdf", { page: 4, search: "Markdown files" })).toBeNull();
      await waitFor(
        () => app.execute<boolean>(`return !!document.querySelector(".viewer-host.is-ready .viewer-pdf-page canvas")`),
        "a drawn PDF page",
        60_000,
      );
      const shown = await app.execute<{ pages: number; count: string; text: number; mark: string | null; error: string | null }>(
        `return {
           pages: document.querySelectorAll(".viewer-pdf-page").length,
           count: document.querySelector(".viewer-page-count")?.textContent,
           text: document.querySelectorAll(".viewer-pdf .textLayer").length,
           mark: document.querySelector("mark.viewer-hit.is-active")?.closest("[data-page]")?.getAttribute("data-page") ?? null,
           error: document.querySelector(".viewer-state-error")?.textContent ?? null,
         }`,
      );
      expect(shown).toMatchObject({ pages: 8, count: "/ 8", error: null });
      await waitFor(
        () => app.execute<boolean>(`return document.querySelector("mark.viewer-hit.is-active")?.closest("[data-page]")?.getAttribute("data-page") === "4"`),
        "the cited passage marked on page 4",
        60_000,
      );
      // The button exists only in the desktop; the new window is labelled after the tab.
      const tabId = await app.execute<string>(
        `const button = document.querySelector("button[title='Open in new window']");
         if (!button) return "";
         button.click();
         return "ok";`,
      );
      expect(tabId).toBe("ok");
      const label = await waitFor(() => testMarkers(app.stderr()).find((m) => /^loaded viewer-vt-/.test(m)), "the viewer window to load", 30_000);
      expect(label).toMatch(/^loaded viewer-vt-[0-9a-z]+-[0-9a-z]{1,4}$/);
      const windows = await invokeInPage(app, "plugin:window|get-all-windows");
      expect(windows.ok).toBe(true);
      expect(JSON.stringify(windows.value)).toContain(label.slice("loaded ".length));
    } finally {
      await app.close();
    }
  });
});
