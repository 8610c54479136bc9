// Shared steps of the Notes and Files suites: a signed-in page at a route, the service's log of
// vault writes, and waiting for the view to settle.
import type { BrowserContext, Page } from "playwright-core";
import type { LoggedRequest } from "../../local-service/src/testing";
import { saveScreenshot, type AppOpener } from "./harness";

export async function openView(app: AppOpener, route: string, selector: string): Promise<{ context: BrowserContext; page: Page }> {
  const opened = await app.open({ route, signedIn: true, context: { viewport: { width: 1440, height: 900 } } });
  await opened.page.waitForSelector(selector);
  return opened;
}

/** Logged requests to a path with a method, oldest first. */
export function logged(app: AppOpener, method: string, path: string): LoggedRequest[] {
  return app.service.requests(path).filter((r) => r.method === method && r.path === path);
}

export function workspaceScreenshot(page: Page, name: string): Promise<void> {
  return saveScreenshot(page, "/tmp/shots-workspace", name);
}

/**
 * Accepts (or refuses) every confirmation the app shows (its own dialog; a script dialog of the
 * browser would fail the test). Returns the questions asked, in order.
 */
export function answerConfirms(page: Page, accept: boolean): string[] {
  const asked: string[] = [];
  page.on("dialog", (dialog) => {
    asked.push(`script dialog: ${dialog.message()}`);
    void dialog.dismiss();
  });
  const answerNext = async (): Promise<void> => {
    const shown = page.locator(".zu-confirm");
    await shown.waitFor({ state: "visible", timeout: 0 });
    // The answered dialog itself, not the selector: the next one may already be open.
    const dialog = await shown.elementHandle({ timeout: 0 });
    asked.push((await shown.locator(".zu-confirm__text").textContent()) ?? "");
    await shown.locator(accept ? ".zu-confirm__ok" : ".zu-confirm__cancel").click();
    await dialog.waitForElementState("hidden", { timeout: 0 });
    await dialog.dispose();
    return answerNext();
  };
  // Ends with the page.
  answerNext().catch(() => undefined);
  return asked;
}
