// Builds the real web app for a local service listening on a test port.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";

const REPO_ROOT = resolve(fileURLToPath(new URL(".", import.meta.url)), "../..");

/** A fresh output folder; start the local service with it as its web app. */
export function makeWebAppDist(): { dir: string; remove(): void } {
  const dir = mkdtempSync(join(tmpdir(), "quelvo-web-app-"));
  return { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

/** Bundles web/ with the local profile's hosts on `port` (the profile's own port is fixed at 8787). */
export async function buildWebApp(outDir: string, port: number): Promise<void> {
  await build({
    configFile: resolve(REPO_ROOT, "vite.config.ts"),
    logLevel: "silent",
    define: {
      __SERVICE_HOSTS__: JSON.stringify({
        serviceDomain: "localhost", appHost: "app.localhost", mobileApiHost: "m.localhost",
        consoleHost: "console.localhost", scheme: "http", port,
      }),
    },
    build: { outDir: resolve(outDir), emptyOutDir: true, minify: false },
  });
}
