// Runs the real web app, as the hosted page, against the local service in Chromium.
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";
import { startLocalService, type RunningService } from "../../local-service/src/testing";
import { CHROMIUM_ARGS, CHROMIUM_PATH } from "./harness";
import { buildWebApp, makeWebAppDist } from "./webApp";

export interface AskEnv {
  service: RunningService;
  browser: Browser;
  close(): Promise<void>;
}

export async function startAskEnv(options: { eventGapMs?: number } = {}): Promise<AskEnv> {
  const dist = makeWebAppDist();
  const service = await startLocalService({ dist: dist.dir, eventGapMs: options.eventGapMs ?? 4 });
  await buildWebApp(dist.dir, service.port);
  const browser = await chromium.launch({ executablePath: CHROMIUM_PATH, args: CHROMIUM_ARGS });
  return {
    service,
    browser,
    async close() {
      await browser.close();
      await service.stop();
      dist.remove();
    },
  };
}

/** A signed-in browser profile with the Ask view open and its model list loaded. */
export async function openAsk(env: AskEnv, init?: (page: Page) => Promise<void>): Promise<{ context: BrowserContext; page: Page }> {
  const context = await env.browser.newContext({ viewport: { width: 1400, height: 900 } });
  const cookie = env.service.cookieSession();
  await context.addCookies(cookie.urls.map((url) => ({ name: cookie.name, value: cookie.value, url })));
  const page = await context.newPage();
  if (init) await init(page);
  await page.goto(`${env.service.appOrigin}/#/ask`);
  await page.waitForSelector(".ask-root");
  await page.waitForSelector(".ask-model__btn:not([disabled])");
  return { context, page };
}

/** Event-stream text of the given events, framed the standard way. */
export function sseBody(events: Array<unknown>): string {
  return events.map((e) => `data: ${typeof e === "string" ? e : JSON.stringify(e)}\n\n`).join("");
}

export async function screenshot(page: Page, name: string): Promise<void> {
  const dir = "/tmp/shots-ask";
  mkdirSync(dir, { recursive: true });
  await page.screenshot({ path: join(dir, `${name}.png`) });
}

/** Sends a question through the composer. */
export async function askQuestion(page: Page, text: string): Promise<void> {
  await page.fill(".ask-composer__input", text);
  await page.keyboard.press("Enter");
}
