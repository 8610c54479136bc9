// The document viewer inside the desktop window: a cited PDF opens with pdf.js and its worker
// from the embedded assets under the window's content security policy, and a viewer window opens.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { startLocalService, type RunningService } from "../../local-service/src/testing";
import { freshProfile, invokeInPage, testMarkers, waitFor, type RunningApp } from "./desktop";
import { PROFILE_PORT, startSignedInApp } from "./signInState";

let service: RunningService;

beforeAll(async () => {
  service = await startLocalService({ port: PROFILE_PORT });
});
afterAll(async () => service?.stop());

/** Asks a question in the Ask view the way a person does: type it and press Enter. */
async function ask(app: RunningApp, question: string): Promise<void> {
  await app.execute(`location.hash = "#/ask"`);
  await waitFor(() => app.execute<boolean>(`return !!document.querySelector(".ask-model__btn:not([disabled])")`), "the Ask view", 30_000);
  await app.execute(
    `const input = document.querySelector(".ask-composer__input");
     input.focus();
     input.value = arguments[0];
     input.dispatchEvent(new Event("input", { bubbles: true }));
     input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));`,
    question,
  );
}

describe("document viewer in the desktop window", () => {
  test("a cited PDF opens with pdf.js and its worker, and the viewer opens a window of its own showing that document", async () => {
    // Every window reports "ready <label>" once it shows a document window's viewer with its document in.
    const profile = freshProfile();
    profile.env.QUELVO_TEST_READY_SELECTOR = ".viewer-window .viewer-host.is-ready .viewer-pdf-page canvas";
    const app = await startSignedInApp(service, profile);
    try {
      await ask(app, "What does the quarterly review say about revenue growth?");
      await waitFor(
        () => app.execute<boolean>(`return !!document.querySelector(".viewer-host.is-ready .viewer-pdf-page canvas")`),
        "a drawn PDF page",
        60_000,
      );
      const shown = await app.execute<{ pages: number; count: string; error: string | null; fakeWorker: boolean }>(
        `return {
           // pdf.js falls back to parsing on the page when its worker cannot start; it then leaves this global.
           fakeWorker: "pdfjsWorker" in window,
           pages: document.querySelectorAll(".viewer-pdf-page").length,
           count: document.querySelector(".viewer-page-count")?.textContent,
           error: document.querySelector(".viewer-state-error")?.textContent ?? null,
         }`,
      );
      expect(shown).toMatchObject({ pages: 4, count: "/ 4", error: null, fakeWorker: false });
      expect(await app.execute<string>(`return document.querySelector(".viewer-tab.is-active")?.getAttribute("title")`)).toBe("docs/quarterly-review.pdf");
      // The text layers come from the same library in its worker: find works over them.
      await waitFor(() => app.execute<boolean>(`return document.querySelectorAll(".viewer-pdf .textLayer").length === 4`), "the text layers", 30_000);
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
      await waitFor(() => testMarkers(app.stderr()).includes(`ready ${label.slice("loaded ".length)}`), "the viewer window to show the PDF", 60_000);
      expect(testMarkers(app.stderr())).not.toContain("ready main");
    } finally {
      await app.close();
    }
  });
});
