// How an office conversion ends with the program: input that never finishes reading is refused
// at once, so closing the window ends the program and the next start opens a window; and an
// office suite stuck on a document (a stand-in that starts a child and hangs) is gone, with its
// scratch folders, after the window's close or SIGTERM.
import { chmodSync, existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { describe, expect, test } from "vitest";
import { freshProfile, invokeInPage, programPid, running, scratchDir, startApp, waitFor, type Profile, type RunningApp } from "./desktop";

/** Processes still running whose command line holds `marker`. */
function processesWith(marker: string): string[] {
  const found: string[] = [];
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name) || !running(Number(name))) continue;
    try {
      const cmdline = readFileSync(`/proc/${name}/cmdline`, "utf8").replaceAll("\0", " ");
      if (cmdline.includes(marker)) found.push(`${name}: ${cmdline}`);
    } catch {
      // ended while we looked
    }
  }
  return found;
}

function closeMainWindow(app: RunningApp): Promise<unknown> {
  // Closed after the script has answered: the program ends with its last window.
  return app.execute(
    `setTimeout(() => window.__QUELVO_IPC__.invoke("plugin:window|close", { label: "main" }).catch(() => {}), 50); return true;`,
  );
}

const endings: [string, (app: RunningApp, pid: number) => Promise<unknown>][] = [
  ["the window's close", (app) => closeMainWindow(app)],
  ["SIGTERM", async (_app, pid) => process.kill(pid, "SIGTERM")],
];

describe("conversions and the end of the program", () => {
  test.each(endings)("input that never ends is refused, and after %s the program ends and starts again", async (_name, end) => {
    const profile = freshProfile();
    const fifo = join(scratchDir, `never-written-${process.pid}.pptx`);
    if (!existsSync(fifo)) execFileSync("mkfifo", [fifo]);
    const app = await startApp({ profile });
    const pid = programPid(app);
    try {
      const cases: [string, string][] = [
        [fifo, `not a regular file: ${fifo}`],
        ["/dev/zero", "not a regular file: /dev/zero"],
        ["/etc/passwd\u0000.pptx", "invalid path: it contains a NUL character"],
      ];
      for (const [path, error] of cases) expect(await invokeInPage(app, "convert_to_pdf", { path })).toEqual({ ok: false, error });
      await end(app, pid);
      // Bounded generously for a loaded machine; before the fix the program never ended.
      await waitFor(() => !running(pid), "the program to end", 10_000);
    } finally {
      await app.close();
    }
    const again = await startApp({ profile });
    await again.close();
  });

  test.each(endings)("a stuck office suite and its child are gone after %s, with its folders", async (_name, end) => {
    const profile: Profile = freshProfile();
    const marker = `1000.${process.pid}${Math.floor(Math.random() * 1e6)}`;
    const bin = join(scratchDir, `stuck-office-${marker}`);
    mkdirSync(bin, { recursive: true });
    // Answers the probe, then, started as the listening suite, starts a child and hangs.
    writeFileSync(join(bin, "soffice"), `#!/bin/sh\n[ "$1" = --version ] && exit 0\nsleep ${marker} &\nwait\n`);
    chmodSync(join(bin, "soffice"), 0o755);
    profile.env.PATH = `${bin}:${process.env.PATH}`;
    const document = join(scratchDir, `stuck-${marker}.docx`);
    writeFileSync(document, `a document for ${marker}`);
    const convertDir = join(profile.env.XDG_CACHE_HOME, "io.quelvo.desktop", "convert");

    const app = await startApp({ profile });
    const pid = programPid(app);
    try {
      await app.execute(`window.__QUELVO_IPC__.invoke("convert_to_pdf", { path: arguments[0] }).catch(() => {}); return true;`, document);
      await waitFor(() => processesWith(marker).length >= 2, "the stand-in office suite and its child", 60_000);
      expect(readdirSync(convertDir).filter((n) => n.startsWith(".")).length).toBeGreaterThan(0);
      await end(app, pid);
      await waitFor(() => !running(pid), "the program to end", 10_000);
      await waitFor(() => processesWith(marker).length === 0 && processesWith(`quelvo-office-${pid}-`).length === 0, "no process left", 10_000);
      expect(readdirSync(convertDir).filter((n) => n.startsWith(".job-") || n.startsWith(".office-"))).toEqual([]);
    } finally {
      await app.close();
    }
  });
});
