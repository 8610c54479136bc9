/**
 * Drives the real desktop executable for the native end-to-end suites (run inside harness.sh).
 *
 * The app is started through WebKitWebDriver with "--automation" (test builds only), so a
 * suite can run script in the page of the window "main". Later copies of the program are
 * started directly and their exit status read.
 */
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { join } from "node:path";

export const exePath = requireEnv("QUELVO_EXE");
export const scratchDir = requireEnv("QUELVO_E2E_TMP");
export const browserLog = requireEnv("QUELVO_BROWSER_LOG");
const browserFailsFlag = requireEnv("QUELVO_BROWSER_FAILS");

function requireEnv(name: string): string {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the native suites through e2e/native/harness.sh`);
  return value;
}

/** Fresh XDG directories: what the app stores (localStorage, IndexedDB) lives here. */
export interface Profile {
  env: Record<string, string>;
}

export function freshProfile(): Profile {
  const dir = mkdtempSync(join(scratchDir, "profile-"));
  const env: Record<string, string> = {
    XDG_DATA_HOME: join(dir, "data"),
    XDG_CACHE_HOME: join(dir, "cache"),
    XDG_CONFIG_HOME: join(dir, "config"),
  };
  for (const path of Object.values(env)) mkdirSync(path, { recursive: true });
  return { env };
}

export function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

/** Polls `probe` until it returns a value other than undefined/false, or fails after `limitMs`. */
export async function waitFor<T>(probe: () => Promise<T | undefined | false> | T | undefined | false, what: string, limitMs = 20_000): Promise<T> {
  const end = Date.now() + limitMs;
  let last: unknown;
  for (;;) {
    try {
      const value = await probe();
      if (value !== undefined && value !== false) return value as T;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}${last ? `: ${String(last)}` : ""}`);
    await sleep(100);
  }
}

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      const port = typeof address === "object" && address ? address.port : 0;
      server.close(() => resolve(port));
    });
  });
}

/** Ends the driver: SIGTERM, then SIGKILL if it is still there after a grace period. */
async function stopDriver(driver: ChildProcess): Promise<void> {
  if (driver.exitCode !== null || driver.signalCode !== null) return;
  const exited = new Promise((resolve) => driver.once("exit", resolve));
  driver.kill("SIGTERM");
  const timer = setTimeout(() => driver.kill("SIGKILL"), 3_000);
  await exited;
  clearTimeout(timer);
}

/** The driver does not always end the program with the session: end it by the pid it printed. */
async function endProgram(output: string): Promise<void> {
  const pid = Number(/windows created pid=(\d+)/.exec(output)?.[1]);
  if (!(pid > 0)) return;
  try {
    process.kill(pid, "SIGTERM");
  } catch {
    return; // already gone
  }
  await waitFor(() => !existsSync(`/proc/${pid}`), `program ${pid} to end`, 10_000).catch(() => process.kill(pid, "SIGKILL"));
}

export interface RunningApp {
  /** Runs `script` (a function body; `arguments` holds `args`) in the page of "main". */
  execute<T = unknown>(script: string, ...args: unknown[]): Promise<T>;
  /** Like execute, but the body gets a `done` callback as its last argument. */
  executeAsync<T = unknown>(script: string, ...args: unknown[]): Promise<T>;
  /** Clicks the element matching `selector` in the current frame as a user would (a real gesture). */
  click(selector: string): Promise<void>;
  /** Types `text` into the element matching `selector` as a user would (key by key, at the end of its text). */
  type(selector: string, text: string): Promise<void>;
  /**
   * Presses keys as a person does, through the driver's key actions, into whatever has the focus:
   * each chord is a key name ("Enter", "ArrowDown", "F10", "a") with optional modifiers
   * ("Shift+F10", "Control+z"), pressed and released in turn.
   */
  press(...chords: string[]): Promise<void>;
  /** Later scripts run in the child frame with this index of the current frame; null: back to the top. */
  switchToFrame(index: number | null): Promise<void>;
  /** Everything the app and the driver printed on standard error so far. */
  stderr(): string;
  close(): Promise<void>;
}

export interface StartOptions {
  args?: string[];
  profile?: Profile;
}

/** Starts the app under WebKitWebDriver and waits until the page of "main" has loaded. */
export async function startApp(options: StartOptions = {}): Promise<RunningApp> {
  const port = await freePort();
  const profile = options.profile ?? freshProfile();
  let output = "";
  const driver: ChildProcess = spawn("WebKitWebDriver", [`--port=${port}`], {
    env: { ...process.env, ...profile.env },
    stdio: ["ignore", "pipe", "pipe"],
  });
  driver.stdout?.on("data", (d) => (output += String(d)));
  driver.stderr?.on("data", (d) => (output += String(d)));
  const base = `http://127.0.0.1:${port}`;

  const call = async (method: string, path: string, body?: unknown): Promise<unknown> => {
    const response = await fetch(base + path, {
      method,
      headers: body === undefined ? {} : { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      // A program that never connects (a build without automation) fails the call, not the suite's timeout.
      signal: AbortSignal.timeout(45_000),
    });
    const reply = (await response.json()) as { value?: unknown };
    if (!response.ok) throw new Error(`webdriver ${method} ${path}: ${JSON.stringify(reply.value)}`);
    return reply.value;
  };

  try {
    await waitFor(async () => (await fetch(`${base}/status`)).ok, "WebKitWebDriver", 10_000);
    const session = (await call("POST", "/session", {
      capabilities: {
        alwaysMatch: {
          "webkitgtk:browserOptions": { binary: exePath, args: ["--automation", ...(options.args ?? [])] },
        },
      },
    })) as { sessionId: string };
    const id = session.sessionId;
    const element = async (selector: string): Promise<string> => {
      const found = (await call("POST", `/session/${id}/element`, { using: "css selector", value: selector })) as Record<string, string>;
      return Object.values(found)[0];
    };
    const app: RunningApp = {
      execute: async <T>(script: string, ...args: unknown[]) =>
        (await call("POST", `/session/${id}/execute/sync`, { script, args })) as T,
      executeAsync: async <T>(script: string, ...args: unknown[]) =>
        (await call("POST", `/session/${id}/execute/async`, { script, args })) as T,
      click: async (selector: string) => {
        await call("POST", `/session/${id}/element/${await element(selector)}/click`, {});
      },
      type: async (selector: string, text: string) => {
        await call("POST", `/session/${id}/element/${await element(selector)}/value`, { text });
      },
      press: async (...chords: string[]) => {
        await call("POST", `/session/${id}/actions`, { actions: [{ type: "key", id: "keyboard", actions: chords.flatMap(keyActions) }] });
        await call("DELETE", `/session/${id}/actions`);
      },
      switchToFrame: async (index: number | null) => {
        await call("POST", `/session/${id}/frame`, { id: index });
      },
      stderr: () => output,
      close: async () => {
        await call("DELETE", `/session/${id}`).catch(() => undefined);
        await endProgram(output);
        await stopDriver(driver);
      },
    };
    await waitFor(
      () => app.execute<boolean>("return document.readyState === 'complete' && !!document.getElementById('app')"),
      "the page of main",
    );
    return app;
  } catch (e) {
    // A program that started but never showed its page must not stay behind as the running copy.
    await endProgram(output);
    await stopDriver(driver);
    // A release build refuses automation: the suites need the test build (QUELVO_TEST_HOOKS).
    throw new Error(`${String(e)}\n(is ${exePath} a test build?)\n--- output ---\n${output}`);
  }
}

/** WebDriver's code points for the keys that are not characters. */
const KEY_CODES: Record<string, string> = {
  Tab: "\uE004",
  Enter: "\uE007",
  Shift: "\uE008",
  Control: "\uE009",
  Alt: "\uE00A",
  Escape: "\uE00C",
  Space: "\uE00D",
  PageUp: "\uE00E",
  PageDown: "\uE00F",
  End: "\uE010",
  Home: "\uE011",
  ArrowLeft: "\uE012",
  ArrowUp: "\uE013",
  ArrowRight: "\uE014",
  ArrowDown: "\uE015",
  Delete: "\uE017",
  F10: "\uE03A",
};

function keyValue(name: string): string {
  const value = KEY_CODES[name] ?? (name.length === 1 ? name : undefined);
  if (value === undefined) throw new Error(`no key named ${name}`);
  return value;
}

/** Key-down and key-up actions for one chord: modifiers down, the key down and up, modifiers up. */
function keyActions(chord: string): Array<{ type: "keyDown" | "keyUp"; value: string }> {
  // "+" alone (or as the last part of "Shift++") is the plus key itself.
  const parts = chord === "+" ? ["+"] : chord.endsWith("++") ? [...chord.slice(0, -2).split("+"), "+"] : chord.split("+");
  const keys = parts.map(keyValue);
  return [
    ...keys.map((value) => ({ type: "keyDown" as const, value })),
    ...keys.reverse().map((value) => ({ type: "keyUp" as const, value })),
  ];
}

/** The pid of the program a running app drives, as the test build printed it. */
export function programPid(app: RunningApp): number {
  const line = testMarkers(app.stderr()).find((m) => m.startsWith("windows created pid="));
  return Number(line?.slice("windows created pid=".length));
}

/** Whether a process is still running (not gone, not a zombie waiting for its parent). */
export function running(pid: number): boolean {
  try {
    return !/\) Z /.test(readFileSync(`/proc/${pid}/stat`, "utf8"));
  } catch {
    return false;
  }
}

export interface CopyResult {
  code: number | null;
  stdout: string;
  stderr: string;
}

/** Starts another copy of the program directly (or through `program`, e.g. a shell) and waits for it to end. */
export function runCopy(
  args: string[] = [],
  env: Record<string, string | undefined> = {},
  limitMs = 30_000,
  program = exePath,
): Promise<CopyResult> {
  return new Promise((resolve, reject) => {
    // A key set to undefined removes that variable (e.g. DISPLAY for a start without a display).
    const merged: Record<string, string> = {};
    for (const [key, value] of Object.entries({ ...process.env, ...env })) if (value !== undefined) merged[key] = value;
    const child = spawn(program, args, { env: merged, stdio: ["ignore", "pipe", "pipe"] });
    let stdout = "";
    let stderr = "";
    child.stdout.on("data", (d) => (stdout += String(d)));
    child.stderr.on("data", (d) => (stderr += String(d)));
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`${program} ${args.join(" ")} did not end within ${limitMs} ms\n${stderr}`));
    }, limitMs);
    child.once("exit", (code) => {
      clearTimeout(timer);
      resolve({ code, stdout, stderr });
    });
  });
}

/**
 * Starts recording the given native events in the page through the IPC bridge; read them with
 * `recordedEvents`. Resolves once the native side has registered every listener.
 */
export async function recordEvents(app: RunningApp, names: string[]): Promise<void> {
  await app.executeAsync(
    `const [names, done] = arguments;
     const ipc = window.__QUELVO_IPC__;
     window.__e2eEvents = window.__e2eEvents || [];
     Promise.all(names.map((event) => {
       const handler = ipc.transformCallback((e) => window.__e2eEvents.push({ event: e.event, payload: e.payload }));
       return ipc.invoke("plugin:event|listen", { event, handler });
     })).then(() => done(null), (e) => done(String(e)));`,
    names,
  );
}

export interface RecordedEvent {
  event: string;
  payload: unknown;
}

export function recordedEvents(app: RunningApp): Promise<RecordedEvent[]> {
  return app.execute<RecordedEvent[]>("return window.__e2eEvents || []");
}

/** Invokes a command through the page's bridge; resolves with {ok, value} or {ok:false, error}. */
export function invokeInPage(app: RunningApp, cmd: string, args: Record<string, unknown> = {}) {
  return app.executeAsync<{ ok: boolean; value?: unknown; error?: unknown }>(
    `const [cmd, args, done] = arguments;
     window.__QUELVO_IPC__.invoke(cmd, args).then((value) => done({ ok: true, value }), (error) => done({ ok: false, error }));`,
    cmd,
    args,
  );
}

/**
 * A user's gesture in the page of "main": a real click, through the driver, on an element of its
 * own over the page (so nothing of the app is clicked). Whatever leaves the app for the system
 * browser (a link, window.open, the shell's open) needs one, and spends it.
 */
export async function userGesture(app: RunningApp): Promise<void> {
  await app.execute(
    `const spot = document.createElement("div");
     spot.id = "e2e-gesture";
     spot.style.cssText = "position:fixed;top:0;left:0;width:24px;height:24px;z-index:2147483647;background:#fff";
     document.body.appendChild(spot);`,
  );
  await app.click("#e2e-gesture");
  await app.execute(`document.getElementById("e2e-gesture").remove()`);
}

/** URLs the stub system browser was asked to open, in order. */
export function openedUrls(): string[] {
  if (!existsSync(browserLog)) return [];
  return readFileSync(browserLog, "utf8").split("\n").filter(Boolean);
}

/** While on, the stub browser still logs each URL but then exits 1 at once, as a browser that refuses to start. */
export function stubBrowserFails(on: boolean): void {
  if (on) writeFileSync(browserFailsFlag, "");
  else rmSync(browserFailsFlag, { force: true });
}

/** Empties the stub browser's log, so a suite leaves no URLs behind for the next one. */
export function resetOpenedUrls(): void {
  writeFileSync(browserLog, "");
}

/** Output lines of the test build's lifecycle markers ("[test-hook] …"), in order. */
export function testMarkers(output: string): string[] {
  return output
    .split("\n")
    .filter((line) => line.startsWith("[test-hook] "))
    .map((line) => line.slice("[test-hook] ".length));
}
