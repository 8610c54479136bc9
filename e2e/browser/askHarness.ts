// The Ask view of the real web app, as the hosted page, for the Ask suites.
import type { BrowserContext, Page } from "playwright-core";
import { saveScreenshot, startAppEnv, useAppEnv, type AppEnv, type AppOpener } from "./harness";

// Answer streams arrive paced a little, as from the real service.
const EVENT_GAP_MS = 4;

/** The suite's app environment (see useAppEnv). */
export function useAskEnv(): AppOpener {
  return useAppEnv({ eventGapMs: EVENT_GAP_MS });
}

/** An app environment outside a test suite (benchmarks). */
export function startAskEnv(): Promise<AppEnv> {
  return startAppEnv({ eventGapMs: EVENT_GAP_MS });
}

/** A signed-in browser profile with the Ask view open and its model list loaded. */
export async function openAsk(app: AppOpener, init?: (page: Page) => Promise<void>): Promise<{ context: BrowserContext; page: Page }> {
  const opened = await app.open({
    route: "/ask",
    signedIn: true,
    context: { viewport: { width: 1400, height: 900 } },
    ...(init ? { beforeLoad: init } : {}),
  });
  await opened.page.waitForSelector(".ask-root");
  await opened.page.waitForSelector(".ask-model__btn:not([disabled])");
  return opened;
}

/** Event-stream text of the given events, framed the standard way. */
export function sseBody(events: Array<unknown>): string {
  return events.map((e) => `data: ${typeof e === "string" ? e : JSON.stringify(e)}\n\n`).join("");
}

export function screenshot(page: Page, name: string): Promise<void> {
  return saveScreenshot(page, "/tmp/shots-ask", name);
}

/** Sends a question through the composer. */
export async function askQuestion(page: Page, text: string): Promise<void> {
  await page.fill(".ask-composer__input", text);
  await page.keyboard.press("Enter");
}
