// The "quelvo" URL scheme handler that `make run` writes, exercised as the desktop does: the
// provider's callback goes to xdg-open without any desktop environment detected (its generic
// mode, the one a bare window manager gets), which must start the program with the URL.
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { startLocalService, type RunningService } from "../../local-service/src/testing";
import { exePath, openedUrls, runCopy, scratchDir, startApp, waitFor } from "./desktop";
import { PROFILE_PORT, TOKEN_KEYS, clearSignInSecrets, secret, waitForScreen } from "./signInState";

let service: RunningService;

beforeAll(async () => {
  service = await startLocalService({ port: PROFILE_PORT });
});
afterAll(async () => service?.stop());

/** A desktop without a desktop environment: nothing xdg-open could recognise one by. */
function bareDesktop(dataHome: string, configHome: string): Record<string, string | undefined> {
  return {
    XDG_DATA_HOME: dataHome,
    XDG_CONFIG_HOME: configHome,
    XDG_CURRENT_DESKTOP: undefined,
    XDG_SESSION_DESKTOP: undefined,
    DESKTOP_SESSION: undefined,
    KDE_FULL_SESSION: undefined,
    GNOME_DESKTOP_SESSION_ID: undefined,
    MATE_DESKTOP_SESSION_ID: undefined,
    BROWSER: undefined,
  };
}

describe("the scheme handler written for make run", () => {
  test("xdg-open in its generic mode hands the sign-in callback to the running window", async () => {
    const dir = join(scratchDir, "scheme-handler");
    const env = bareDesktop(join(dir, "data"), join(dir, "config"));
    mkdirSync(join(dir, "data"), { recursive: true });
    mkdirSync(join(dir, "config"), { recursive: true });
    const registered = await runCopy([exePath], env, 30_000, "scripts/register-scheme.sh");
    expect(registered.code, registered.stderr).toBe(0);
    const entry = readFileSync(join(dir, "data", "applications", "io.quelvo.desktop.desktop"), "utf8");
    expect(entry).toContain(`\nExec=${exePath} %u\n`);

    clearSignInSecrets();
    service.reset();
    const app = await startApp();
    try {
      await waitForScreen(app, "login");
      const before = openedUrls().length;
      // A real click: the system browser opens only on a person's gesture.
      await app.execute(
        `[...document.querySelectorAll("button")].find((b) => b.textContent === "Sign in with qUELVo").id = "e2e-sign-in"`,
      );
      await app.click("#e2e-sign-in");
      const authorizeUrl = await waitFor(
        () => openedUrls().slice(before).find((url) => url.includes("/oauth2/authorize")),
        "the authorization URL",
      );
      const callback = await service.authorizeCallback(authorizeUrl);

      const opened = await runCopy([callback], env, 60_000, "xdg-open");
      expect(opened.code, opened.stderr).toBe(0);
      expect(opened.stderr).not.toMatch(/Permission denied|not found/);
      await waitForScreen(app, "signed-in");
      expect(TOKEN_KEYS.filter((key) => secret(key) !== null)).toEqual(TOKEN_KEYS);
      expect(service.requests("/oauth2/token")).toHaveLength(1);
    } finally {
      await app.close();
    }
  });

  // How a path becomes the first argument of the Exec line (the desktop-entry quoting rules,
  // then the escaping of the value as a whole).
  test.each([
    ["/opt/quelvo/build/quelvo-desktop", "/opt/quelvo/build/quelvo-desktop"],
    ["/home/a b/quelvo-desktop", `"/home/a b/quelvo-desktop"`],
    ["/home/it's/quelvo-desktop", `"/home/it's/quelvo-desktop"`],
    [`/x/"q"/$HOME/q`, `"/x/\\\\"q\\\\"/\\\\$HOME/q"`],
    ["/x/50%/q", "/x/50%%/q"],
    ["/x/back\\slash", `"/x/back\\\\\\\\slash"`],
  ])("the path %s is written as %s", (path, written) => {
    const printed = execFileSync("scripts/register-scheme.sh", ["--print-exec-argument", path], { encoding: "utf8" });
    expect(printed).toBe(written);
  });
});
