// Runs the real web app, as the hosted page signed in with a console cookie, for the shell suites.
import { existsSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { build, type Plugin } from "vite";
import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";
import { startLocalService, type RunningService } from "../../local-service/src/testing";

const REPO = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
export const SHELL_SHOTS = "/tmp/shots-shell";

/** Desktop-only page modules that a build may not have yet get an empty stand-in on the hosted page. */
function missingDesktopModules(): Plugin {
  const stubs: Record<string, string> = {
    deepLink: "export const getStartUrls = async () => []; export const onNewUrls = () => () => {};",
    shell: "export const open = async () => {};",
  };
  return {
    name: "shell-e2e-missing-desktop-modules",
    enforce: "pre",
    resolveId(source, importer) {
      const m = /\.\.\/native\/(deepLink|shell)$/.exec(source);
      if (!m || !importer) return null;
      return existsSync(resolve(dirname(importer), source + ".ts")) ? null : `\0shell-stub:${m[1]}`;
    },
    load(id) {
      return id.startsWith("\0shell-stub:") ? stubs[id.slice("\0shell-stub:".length)] : null;
    },
  };
}

export interface ShellEnv {
  service: RunningService;
  browser: Browser;
  close(): Promise<void>;
}

export async function startShellEnv(): Promise<ShellEnv> {
  const dist = mkdtempSync(join(tmpdir(), "quelvo-shell-app-"));
  const service = await startLocalService({ dist });
  await build({
    configFile: join(REPO, "vite.config.ts"),
    logLevel: "silent",
    plugins: [missingDesktopModules()],
    define: {
      __SERVICE_HOSTS__: JSON.stringify({
        serviceDomain: "localhost", appHost: "app.localhost", mobileApiHost: "m.localhost",
        consoleHost: "console.localhost", scheme: "http", port: service.port,
      }),
    },
    build: { outDir: dist, emptyOutDir: true },
  });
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

/** A signed-in browser profile showing the shell at the route. */
export async function openShell(env: ShellEnv, route = "/home"): Promise<{ context: BrowserContext; page: Page }> {
  const context = await env.browser.newContext({ viewport: { width: 1440, height: 900 } });
  const cookie = env.service.cookieSession();
  await context.addCookies(cookie.urls.map((url) => ({ name: cookie.name, value: cookie.value, url })));
  // Only loopback is reachable here: refuse the web-font service at once instead of waiting on it.
  await context.route((url) => !url.hostname.endsWith("localhost"), (route) => route.abort());
  const page = await context.newPage();
  await page.goto(`${env.service.appOrigin}/#${route}`);
  await page.waitForSelector("[data-app-shell]");
  return { context, page };
}

export async function shellScreenshot(page: Page, name: string): Promise<void> {
  mkdirSync(SHELL_SHOTS, { recursive: true });
  await page.screenshot({ path: join(SHELL_SHOTS, `${name}.png`) });
}
