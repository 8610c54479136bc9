// The app shell of the real web app, as the hosted page signed in with a console cookie, for the shell suites.
import type { BrowserContext, Page } from "playwright-core";
import { saveScreenshot, type AppOpener } from "./harness";

const SHELL_SHOTS = "/tmp/shots-shell";

/** A signed-in browser profile showing the shell at the route. */
export async function openShell(app: AppOpener, route = "/home"): Promise<{ context: BrowserContext; page: Page }> {
  const opened = await app.open({ route, signedIn: true, context: { viewport: { width: 1440, height: 900 } } });
  await opened.page.waitForSelector("[data-app-shell]");
  return opened;
}

export function shellScreenshot(page: Page, name: string): Promise<void> {
  return saveScreenshot(page, SHELL_SHOTS, name);
}
