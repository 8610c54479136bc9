// Browser end-to-end harness: the local service on a free port, Debian's Chromium with a fresh
// profile, the hosted web app, and handles on the request log, faults and the browser fakes.
// Suites of the real app's views use the app environment instead: the app built for the
// service's port, one Chromium, and a fresh context per page (useAppEnv).
import { existsSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import { afterAll, afterEach, beforeAll } from "vitest";
import { chromium, type Browser, type BrowserContext, type BrowserContextOptions, type Page } from "playwright-core";
import type { ServiceHosts } from "../../web/core/host";
import { startLocalService, type FaultRule, type LoggedRequest, type RunningService } from "../../local-service/src/testing";

const REPO_ROOT = resolve(fileURLToPath(new URL(".", import.meta.url)), "../..");
const FAKES_DIR = join(REPO_ROOT, "e2e", "fakes");

export const CHROMIUM_PATH = process.env.CHROMIUM_PATH ?? "/usr/bin/chromium";

/** Flags for a quiet, self-contained Chromium that talks only to loopback. */
export const CHROMIUM_ARGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-dev-shm-usage",
  "--disable-quic",
  "--no-first-run",
  "--no-default-browser-check",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--autoplay-policy=no-user-gesture-required",
  "--use-fake-ui-for-media-stream",
];

export type BrowserFake = "speechRecognition" | "speechSynthesis" | "mediaDevices";
export const ALL_FAKES: BrowserFake[] = ["speechRecognition", "speechSynthesis", "mediaDevices"];

export interface HarnessOptions {
  /** The built web app to host (default: QUELVO_DIST, else <repo>/dist). */
  dist?: string;
  /** Init-script fakes to install in every page (default: all of them). */
  fakes?: BrowserFake[];
  /** Pause between the events of answer streams, in milliseconds. */
  eventGapMs?: number;
  viewport?: { width: number; height: number };
}

export interface BrowserHarness {
  service: RunningService;
  context: BrowserContext;
  page: Page;
  /** http://app.localhost:PORT */
  appOrigin: string;
  /** Opens the hosted app, at a route ("/files", "/notes?path=…") when given. */
  openApp(route?: string): Promise<Page>;
  /** Signs the browser in as the console does: a session cookie on every service host. */
  signInWithCookie(): Promise<void>;
  requests(pathPrefix?: string): LoggedRequest[];
  /** Waits until the service has logged a request matching the filter and returns it. */
  waitForRequest(match: (r: LoggedRequest) => boolean, timeoutMs?: number): Promise<LoggedRequest>;
  clearLog(): void;
  fault(rule: FaultRule): number;
  clearFaults(): void;
  /** Recognised speech for the page's listening SpeechRecognition (needs the speech fake). */
  say(text: string, options?: { final?: boolean; confidence?: number }): Promise<void>;
  /** Texts the page asked speechSynthesis to speak (needs the synthesis fake). */
  spoken(): Promise<string[]>;
  stop(): Promise<void>;
}

/** Installs the init-script fakes in a page before it loads the app. */
export async function installFakes(page: Page, fakes: BrowserFake[] = ALL_FAKES): Promise<void> {
  for (const fake of fakes) await page.addInitScript({ path: join(FAKES_DIR, `${fake}.js`) });
}

export function defaultDist(): string {
  return resolve(process.env.QUELVO_DIST ?? join(REPO_ROOT, "dist"));
}

/** A persistent context in a fresh profile folder: its own cookies, storage and IndexedDB. */
export async function launchFreshProfile(options: { fakes?: BrowserFake[]; viewport?: { width: number; height: number } } = {}): Promise<{
  context: BrowserContext;
  close(): Promise<void>;
}> {
  const profile = mkdtempSync(join(tmpdir(), "quelvo-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM_PATH,
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: options.viewport ?? { width: 1280, height: 800 },
  });
  for (const fake of options.fakes ?? ALL_FAKES) await context.addInitScript({ path: join(FAKES_DIR, `${fake}.js`) });
  return {
    context,
    close: async () => {
      await context.close().catch(() => undefined);
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

export async function startBrowserHarness(options: HarnessOptions = {}): Promise<BrowserHarness> {
  const dist = options.dist ?? defaultDist();
  if (!existsSync(join(dist, "index.html"))) {
    throw new Error(`no built web app at ${dist}: run "make build" (or set QUELVO_DIST to a vite build output)`);
  }
  const service = await startLocalService({ dist, ...(options.eventGapMs !== undefined ? { eventGapMs: options.eventGapMs } : {}) });
  let browser: Awaited<ReturnType<typeof launchFreshProfile>>;
  try {
    browser = await launchFreshProfile({ ...(options.fakes ? { fakes: options.fakes } : {}), ...(options.viewport ? { viewport: options.viewport } : {}) });
  } catch (err) {
    await service.stop();
    throw err;
  }
  const { context } = browser;
  const page = context.pages()[0] ?? (await context.newPage());
  const appOrigin = service.appOrigin;

  const harness: BrowserHarness = {
    service,
    context,
    page,
    appOrigin,
    openApp: async (route) => {
      await page.goto(`${appOrigin}/${route ? `#${route}` : ""}`);
      return page;
    },
    signInWithCookie: () => addSessionCookie(context, service),
    requests: (prefix) => service.requests(prefix),
    waitForRequest: async (match, timeoutMs = 15_000) => {
      const deadline = Date.now() + timeoutMs;
      for (;;) {
        const found = service.requests().find(match);
        if (found) return found;
        if (Date.now() > deadline) throw new Error(`no matching request within ${timeoutMs} ms; seen: ${service.requests().map((r) => `${r.method} ${r.path}`).join(", ")}`);
        await new Promise((r) => setTimeout(r, 50));
      }
    },
    clearLog: () => service.clearLog(),
    fault: (rule) => service.fault(rule),
    clearFaults: () => service.clearFaults(),
    say: async (text, opts = {}) => {
      await page.waitForFunction(() => !!window.__quelvoFakes?.speech?.active(), undefined, { timeout: 10_000 });
      await page.evaluate(([t, o]) => window.__quelvoFakes!.speech!.say(t, o), [text, opts] as const);
    },
    spoken: () => page.evaluate(() => (window.__quelvoFakes?.synthesis?.spoken ?? []).map((s) => s.text)),
    stop: async () => {
      await browser.close();
      await service.stop();
    },
  };
  return harness;
}

/** Signs a browser context in as the console does: a session cookie on every service host. */
export async function addSessionCookie(context: BrowserContext, service: RunningService): Promise<void> {
  const cookie = service.cookieSession();
  await context.addCookies(
    cookie.urls.map((url) => ({ name: cookie.name, value: cookie.value, url, httpOnly: true, sameSite: "Lax" as const })),
  );
}

/** The build-time hosts of the local profile with the service on `port` (the profile's own port is fixed at 8787). */
export function localHostsDefine(port: number): Record<string, string> {
  const hosts: ServiceHosts = {
    serviceDomain: "localhost", appHost: "app.localhost", mobileApiHost: "m.localhost",
    consoleHost: "console.localhost", scheme: "http", port,
  };
  return { __SERVICE_HOSTS__: JSON.stringify(hosts) };
}

/** Bundles web/ for a local service listening on `port`. */
export async function buildWebApp(outDir: string, port: number): Promise<void> {
  await build({
    configFile: resolve(REPO_ROOT, "vite.config.ts"),
    logLevel: "silent",
    define: localHostsDefine(port),
    build: { outDir: resolve(outDir), emptyOutDir: true, minify: false },
  });
}

export interface OpenAppOptions {
  /** Route to open ("/home", "/ask"); the app's start page when absent. */
  route?: string;
  /** Starts with the console's session cookie. */
  signedIn?: boolean;
  /** Runs on the new page before it loads the app (init scripts, routes). */
  beforeLoad?: (page: Page) => Promise<void>;
  context?: BrowserContextOptions;
}

/** Opens the app in a fresh context (own cookies and storage); only loopback hosts are reachable. */
export interface AppOpener {
  readonly service: RunningService;
  open(options?: OpenAppOptions): Promise<{ context: BrowserContext; page: Page }>;
}

/** The web app built for a fresh local service, and one Chromium whose contexts the tests open. */
export interface AppEnv extends AppOpener {
  browser: Browser;
  close(): Promise<void>;
}

export async function startAppEnv(options: { eventGapMs?: number } = {}): Promise<AppEnv> {
  const dist = mkdtempSync(join(tmpdir(), "quelvo-web-app-"));
  const removeDist = () => rmSync(dist, { recursive: true, force: true });
  const service = await startLocalService({ dist, ...(options.eventGapMs !== undefined ? { eventGapMs: options.eventGapMs } : {}) });
  let browser: Browser;
  try {
    await buildWebApp(dist, service.port);
    browser = await chromium.launch({ executablePath: CHROMIUM_PATH, args: CHROMIUM_ARGS });
  } catch (err) {
    await service.stop();
    removeDist();
    throw err;
  }
  return {
    service,
    browser,
    async open(openOptions = {}) {
      const context = await browser.newContext(openOptions.context);
      // Refuse outside hosts (the web-font service) at once instead of waiting on them.
      await context.route((url) => !url.hostname.endsWith("localhost"), (route) => route.abort());
      if (openOptions.signedIn) await addSessionCookie(context, service);
      const page = await context.newPage();
      if (openOptions.beforeLoad) await openOptions.beforeLoad(page);
      await page.goto(`${service.appOrigin}/${openOptions.route ? `#${openOptions.route}` : ""}`);
      return { context, page };
    },
    async close() {
      await browser.close();
      await service.stop();
      removeDist();
    },
  };
}

/**
 * The suite's app environment, started before its tests; the contexts a test opens are closed and
 * the service is reset after it. Registers the suite hooks: call at the top of a suite file.
 */
export function useAppEnv(options: { eventGapMs?: number } = {}): AppOpener {
  let env: AppEnv | undefined;
  const opened: BrowserContext[] = [];
  beforeAll(async () => {
    env = await startAppEnv(options);
  }, 180_000);
  afterAll(async () => {
    await env?.close();
  });
  afterEach(async () => {
    await Promise.all(opened.splice(0).map((c) => c.close()));
    env?.service.reset();
  });
  const started = (): AppEnv => {
    if (!env) throw new Error("the app environment has not started");
    return env;
  };
  return {
    get service() {
      return started().service;
    },
    async open(openOptions) {
      const result = await started().open(openOptions);
      opened.push(result.context);
      return result;
    },
  };
}

/** Saves a screenshot of the page as <dir>/<name>.png. */
export async function saveScreenshot(page: Page, dir: string, name: string): Promise<void> {
  mkdirSync(dir, { recursive: true });
  await page.screenshot({ path: join(dir, `${name}.png`) });
}

/** What the init-script fakes put on the page's window. */
export interface QuelvoFakes {
  speech?: {
    starts: number;
    active(): unknown;
    say(text: string, options?: { final?: boolean; confidence?: number }): void;
    fail(error?: string): void;
    end(): void;
  };
  synthesis?: { spoken: Array<{ text: string; lang: string; rate: number; voice: string | null }>; cancels: number; durationMs: number };
  media?: {
    calls: Array<{ kind: string; constraints: unknown }>;
    deny: boolean;
    denyDisplay: boolean;
    setLevel(level: number): void;
    /** Holds the next microphone request open until `release()`. */
    hold: boolean;
    release(): void;
    liveTracks(): number;
  };
}

declare global {
  interface Window {
    __quelvoFakes?: QuelvoFakes;
  }
}
