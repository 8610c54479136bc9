// Runs the real web app, as the hosted page, against the local service in Chromium.
import { existsSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { build, type Plugin } from "vite";
import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";
import { startLocalService, type RunningService } from "../../local-service/src/testing";

const REPO = resolve(dirname(fileURLToPath(import.meta.url)), "../..");

/**
 * Page-side framework modules that are only loaded inside the desktop shell; while a build
 * lacks one, the hosted page gets an empty stand-in so the bundle still builds.
 */
function missingShellModules(): Plugin {
  const stubs: Record<string, string> = {
    deepLink: "export const getStartUrls = async () => []; export const onNewUrls = () => () => {};",
    shell: "export const open = async () => {};",
  };
  return {
    name: "ask-e2e-missing-shell-modules",
    enforce: "pre",
    resolveId(source, importer) {
      const m = /\.\.\/native\/(deepLink|shell)$/.exec(source);
      if (!m || !importer) return null;
      const real = resolve(dirname(importer), source + ".ts");
      return existsSync(real) ? null : `\0ask-stub:${m[1]}`;
    },
    load(id) {
      return id.startsWith("\0ask-stub:") ? stubs[id.slice("\0ask-stub:".length)] : null;
    },
  };
}

export async function buildApp(outDir: string, port: number): Promise<void> {
  await build({
    configFile: join(REPO, "vite.config.ts"),
    logLevel: "silent",
    plugins: [missingShellModules()],
    define: {
      __SERVICE_HOSTS__: JSON.stringify({
        serviceDomain: "localhost", appHost: "app.localhost", mobileApiHost: "m.localhost",
        consoleHost: "console.localhost", scheme: "http", port,
      }),
    },
    build: { outDir, emptyOutDir: true, minify: true },
  });
}

export interface AskEnv {
  service: RunningService;
  browser: Browser;
  close(): Promise<void>;
}

export async function startAskEnv(options: { eventGapMs?: number } = {}): Promise<AskEnv> {
  const dist = mkdtempSync(join(tmpdir(), "quelvo-ask-app-"));
  const service = await startLocalService({ dist, eventGapMs: options.eventGapMs ?? 4 });
  await buildApp(dist, service.port);
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"],
  });
  return {
    service,
    browser,
    async close() {
      await browser.close();
      await service.stop();
      rmSync(dist, { recursive: true, force: true });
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
