// Runs inside e2e/native/harness.sh (display, session bus, keyring). See run.sh for what it prints.
import { execFileSync, spawn, type ChildProcess } from "node:child_process";
import { readdirSync, readFileSync, readlinkSync, realpathSync } from "node:fs";
import { startLocalService } from "../../local-service/src/testing";
import { exePath, sleep, waitFor, type RunningApp } from "../../e2e/native/desktop";
import { PROFILE_PORT, startSignedInApp } from "../../e2e/native/signInState";
import { AMBIENT_IDLE_MS } from "../../web/shell/ambientMotion";

const SECONDS = Number(process.env.IDLE_BENCH_SECONDS ?? 10);
const TYPING_RUNS = Number(process.env.IDLE_BENCH_TYPING_RUNS ?? 3);
const TEXT = "the quick brown fox jumps over a lazy do"; // 40 characters
const IDLE_TARGET_PERCENT = 2;
const TYPING_TARGET_RATIO = 1.5;
const bare = process.env.BENCH_BARE ?? "";
const ticksPerSecond = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }).trim());

interface ProcEntry {
  ppid: number;
  ticks: number;
}

function processTable(): Map<number, ProcEntry> {
  const table = new Map<number, ProcEntry>();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      table.set(Number(name), { ppid: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) });
    } catch {
      /* ended meanwhile */
    }
  }
  return table;
}

/** The roots and every process below them. */
function treeOf(roots: number[], table: Map<number, ProcEntry>): number[] {
  const found = new Set(roots.filter((pid) => table.has(pid)));
  let grew = true;
  while (grew) {
    grew = false;
    for (const [pid, entry] of table) {
      if (!found.has(pid) && found.has(entry.ppid)) {
        found.add(pid);
        grew = true;
      }
    }
  }
  return [...found];
}

function pidsRunning(executable: string): number[] {
  const wanted = realpathSync(executable);
  const pids: number[] = [];
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (readlinkSync(`/proc/${name}/exe`) === wanted) pids.push(Number(name));
    } catch {
      /* not ours to read, or ended */
    }
  }
  return pids;
}

/** CPU of the process trees under `roots` over the next `seconds`, in % of one core. */
async function cpuPercent(roots: () => number[], seconds: number): Promise<number> {
  const before = processTable();
  const pids = treeOf(roots(), before);
  const t0 = performance.now();
  await sleep(seconds * 1000);
  const after = processTable();
  const wall = (performance.now() - t0) / 1000;
  let ticks = 0;
  for (const pid of pids) {
    const a = after.get(pid);
    const b = before.get(pid);
    if (a && b) ticks += a.ticks - b.ticks;
  }
  return (100 * ticks) / ticksPerSecond / wall;
}

const xdotool = (...args: string[]) => execFileSync("xdotool", args, { encoding: "utf8" }).trim();

function focusWindow(name: string): string {
  const id = xdotool("search", "--sync", "--onlyvisible", "--name", `^${name}$`).split("\n")[0]!;
  xdotool("windowfocus", "--sync", id);
  xdotool("mousemove", "--window", id, "400", "300");
  return id;
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor((sorted.length - 1) / 2)] ?? NaN;
}

const fixed = (n: number, digits = 1) => (Number.isFinite(n) ? n.toFixed(digits) : "n/a");
const ratio = (a: number, b: number) => (b > 0 && Number.isFinite(a) ? (a / b).toFixed(2) : "n/a");

// --- the app ------------------------------------------------------------------------------
async function measureApp(): Promise<{ rest: number; used: number; typingMs: number[] }> {
  const service = await startLocalService({ port: PROFILE_PORT });
  let app: RunningApp | null = null;
  try {
    app = await startSignedInApp(service);
    const running = app;
    await waitFor(async () => (await running.execute<boolean>(`return document.body.innerText.includes("Today's Plan")`)) || undefined, "the home dashboard");
    const roots = () => pidsRunning(exePath);
    const id = focusWindow("qUELVo Desktop");

    // Right after a pointer move: decorative motion runs.
    xdotool("mousemove", "--window", id, "420", "320");
    const used = await cpuPercent(roots, SECONDS);

    // Left alone until decorative motion rests (checked rarely: each check costs the page work).
    await sleep(AMBIENT_IDLE_MS);
    await waitFor(async () => ((await running.execute<string>("return document.documentElement.dataset.motion")) === "still") || undefined, "the window at rest", 60_000);
    await sleep(1000);
    const rest = await cpuPercent(roots, SECONDS);

    const typingMs: number[] = [];
    for (let run = 0; run < TYPING_RUNS; run++) {
      await running.execute(`const f = document.querySelector(".pres-askbox__input"); f.value = ""; f.dispatchEvent(new Event("input", { bubbles: true })); f.focus();`);
      await sleep(500);
      const shown = running.executeAsync<number>(
        `const [n, done] = arguments; const f = document.querySelector(".pres-askbox__input");
         const check = () => { if (f.value.length >= n) { f.removeEventListener("input", check); requestAnimationFrame(() => requestAnimationFrame(() => done(f.value.length))); } };
         f.addEventListener("input", check);`,
        TEXT.length,
      );
      const t0 = performance.now();
      xdotool("type", "--delay", "12", TEXT);
      await shown;
      typingMs.push(performance.now() - t0);
    }
    return { rest, used, typingMs };
  } finally {
    await app?.close();
    await service.stop();
  }
}

// --- the bare window ------------------------------------------------------------------------
function startBare(args: string[]): { child: ChildProcess; marker: (text: string) => Promise<number> } {
  const child = spawn(bare, args, { stdio: ["ignore", "ignore", "pipe"], env: { ...process.env, WEBKIT_DISABLE_DMABUF_RENDERER: process.env.WEBKIT_DISABLE_DMABUF_RENDERER ?? "1" } });
  const waiting = new Map<string, (t: number) => void>();
  let buffer = "";
  child.stderr!.on("data", (chunk) => {
    buffer += String(chunk);
    let newline: number;
    while ((newline = buffer.indexOf("\n")) >= 0) {
      const line = buffer.slice(0, newline).replace(/^\[test-hook\] /, "");
      buffer = buffer.slice(newline + 1);
      waiting.get(line)?.(performance.now());
    }
  });
  const marker = (text: string) =>
    new Promise<number>((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`bare webview: no "${text}"`)), 60_000);
      waiting.set(text, (t) => {
        clearTimeout(timer);
        resolve(t);
      });
    });
  return { child, marker };
}

async function stopBare(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null) return;
  const ended = new Promise((resolve) => child.once("exit", resolve));
  child.kill("SIGTERM");
  await ended;
}

async function measureBare(): Promise<{ rest: number; typingMs: number[] }> {
  const idle = startBare([]);
  let rest: number;
  try {
    await idle.marker("painted main");
    focusWindow("bare webview");
    await sleep(3000);
    rest = await cpuPercent(() => [idle.child.pid!], SECONDS);
  } finally {
    await stopBare(idle.child);
  }
  const typingMs: number[] = [];
  for (let run = 0; run < TYPING_RUNS; run++) {
    const typing = startBare(["--typing"]);
    try {
      await typing.marker("painted main");
      focusWindow("bare webview");
      await sleep(500);
      const shown = typing.marker(`typed ${TEXT.length}`);
      const t0 = performance.now();
      xdotool("type", "--delay", "12", TEXT);
      typingMs.push((await shown) - t0);
    } finally {
      await stopBare(typing.child);
    }
  }
  return { rest, typingMs };
}

const app = await measureApp();
// A bare window that never shows (a starved machine) leaves the ratios open, not the app's figures.
const base = await measureBare().catch((err: unknown) => {
  console.log(`bare webview: not measured (${err instanceof Error ? err.message : String(err)})`);
  return { rest: NaN, typingMs: [NaN] };
});
const appTyping = median(app.typingMs);
const bareTyping = median(base.typingMs);
const round = (list: number[]) => list.map((v) => Math.round(v)).join(" ");
console.log(
  `idle CPU of all processes over ${SECONDS} s (% of one core): app left alone ${fixed(app.rest)} (target <= ${IDLE_TARGET_PERCENT}), ` +
    `bare webview ${fixed(base.rest)}, ratio ${ratio(app.rest, base.rest)}; app right after use (decorative motion on) ${fixed(app.used)}`,
);
console.log(
  `typing ${TEXT.length} characters until shown (median of ${TYPING_RUNS}, ms): app ${Math.round(appTyping)} [${round(app.typingMs)}], ` +
    `bare text area ${Math.round(bareTyping)} [${round(base.typingMs)}], ratio ${ratio(appTyping, bareTyping)} (target <= ${TYPING_TARGET_RATIO})`,
);
process.exit(0);
