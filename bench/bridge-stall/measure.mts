// Runs inside e2e/native/harness.sh (display, session bus). See run.sh for what it prints.
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { mkdirSync, truncateSync, writeFileSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import { join } from "node:path";
import { openAppWindow, runInWindow } from "../../e2e/native/commands-support";
import { invokeInPage, scratchDir, sleep, startApp, type RunningApp } from "../../e2e/native/desktop";

const MiB = 1 << 20;
const RUNS = Number(process.env.BRIDGE_STALL_RUNS ?? 2);
const PINGER = "viewer-pinger";
const LIST_ENTRIES = Number(process.env.BRIDGE_STALL_ENTRIES ?? 50_000);
const LINE_MIB = Number(process.env.BRIDGE_STALL_LINE_MIB ?? 50);
const OPERATION_LIMIT_MS = 180_000;

// The second window pings the bridge back to back and keeps the longest round trip since the
// last reset; the ping is a command answered at once on the UI thread.
const START_PINGING = `
  window.__ping = { longest: 0, count: 0, stop: false };
  (async () => {
    while (!window.__ping.stop) {
      const start = performance.now();
      await window.__QUELVO_IPC__.invoke("platform_info", {});
      const took = performance.now() - start;
      window.__ping.count++;
      if (took > window.__ping.longest) window.__ping.longest = took;
    }
  })();
  return true;`;
const RESET = "window.__ping.longest = 0; window.__ping.count = 0; return true;";
const READ = "return { longest: window.__ping.longest, count: window.__ping.count };";

interface Operation {
  name: string;
  /** An async-script body run before the clock starts (the data a page holds before it sends it); calls done(). */
  prepare?: string;
  /** An async-script body for the page of main; calls done({ok, detail}) when the operation ended. */
  script: string;
  /** Run here as the clock starts (what another program does to the page's files meanwhile). */
  atStart?: () => void;
  args: unknown[];
}

async function longestGap(app: RunningApp, op: Operation): Promise<{ ms: number; pings: number; outcome: string }> {
  if (op.prepare) await app.executeAsync(op.prepare, ...op.args);
  await sleep(500);
  await runInWindow(app, PINGER, RESET);
  // Started here and watched for, rather than waited for in one driver call: an operation may hold
  // the window for longer than the driver waits for a script.
  op.atStart?.();
  await app.executeAsync(
    `const args = Array.from(arguments);
     const started = args.pop();
     window.__benchOutcome = null;
     (function () { ${op.script} }).apply(null, [...args, (outcome) => { window.__benchOutcome = outcome; }]);
     started(true);`,
    ...op.args,
  ).catch(() => undefined);  // a start the driver gave up on is watched for all the same
  let outcome: { ok: boolean; detail: string } | null = null;
  for (const deadline = Date.now() + OPERATION_LIMIT_MS; !outcome && Date.now() < deadline; ) {
    await sleep(200);
    // A driver call waits for the window's main thread; one that gives up is simply asked again.
    outcome = await app.execute<{ ok: boolean; detail: string } | null>("return window.__benchOutcome;").catch(() => null);
  }
  outcome ??= { ok: false, detail: `no answer within ${OPERATION_LIMIT_MS / 1000} s` };
  // Let a stall that outlasts the reply (its clean-up on the UI thread) show too.
  await sleep(300);
  const { longest, count } = await runInWindow<{ longest: number; count: number }>(app, PINGER, READ);
  return { ms: longest, pings: count, outcome: `${outcome.ok ? "ok" : "refused"}: ${outcome.detail}` };
}

const server = createServer((req, res) => {
  // "/<n>" serves n MiB.
  const size = Number(/^\/(\d+)$/.exec(req.url ?? "")?.[1] ?? 20) * MiB;
  res.writeHead(200, { "content-type": "text/plain", "content-length": String(size) });
  const chunk = Buffer.alloc(MiB, "abcdefghij\n");
  let left = size;
  const more = () => {
    while (left > 0) {
      const piece = left >= chunk.length ? chunk : chunk.subarray(0, left);
      left -= piece.length;
      if (!res.write(piece)) return void res.once("drain", more);
    }
    res.end();
  };
  more();
});
await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
const fetchBase = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
const fetchUrl = `${fetchBase}/20`;
const BIG_READ_MIB = Number(process.env.BRIDGE_STALL_BIG_READ_MIB ?? 200);
const RAW_MIB = Number(process.env.BRIDGE_STALL_RAW_MIB ?? 300);

const app = await startApp();
try {
  const readPath = join(scratchDir, "bridge-stall-read.bin");
  const bytes = Buffer.alloc(50 * MiB);
  for (let i = 0; i < bytes.length; i += 4096) bytes.writeUInt32LE((i * 2654435761) >>> 0, i);
  writeFileSync(readPath, bytes);
  // A folder of many entries, and a text file that is one long line.
  const listPath = join(scratchDir, "bridge-stall-folder");
  mkdirSync(listPath, { recursive: true });
  for (let i = 0; i < LIST_ENTRIES; i++) writeFileSync(join(listPath, `entry-${i}.md`), "");
  const linePath = join(scratchDir, "bridge-stall-line.txt");
  writeFileSync(linePath, "a".repeat(LINE_MIB * MiB) + "\n");
  // A big file (sparse: its bytes cost no disk) and an empty one.
  const bigReadPath = join(scratchDir, "bridge-stall-big.bin");
  writeFileSync(bigReadPath, "");
  truncateSync(bigReadPath, BIG_READ_MIB * MiB);
  const emptyPath = join(scratchDir, "bridge-stall-empty.bin");
  writeFileSync(emptyPath, "");
  // A file the page reads through the local-file route (sized by each operation).
  const growingPath = join(scratchDir, "bridge-stall-growing.bin");
  writeFileSync(growingPath, "");
  for (const path of [readPath, listPath, linePath, bigReadPath, emptyPath, growingPath]) {
    const allowed = await invokeInPage(app, "allow_file", { path });
    if (!allowed.ok) throw new Error(`allow_file: ${JSON.stringify(allowed.error)}`);
  }
  const cache = await invokeInPage(app, "plugin:path|resolve-directory", { directory: "appCache" });
  if (!cache.ok) throw new Error(`the cache directory: ${JSON.stringify(cache.error)}`);
  // Pages may write only into the staging folder of conversions.
  const writePath = join(String(cache.value), "convert-input", "bridge-stall-write.bin");

  await openAppWindow(app, PINGER);
  await runInWindow(app, PINGER, START_PINGING);
  await sleep(1000);

  // The write's data is made before the clock starts, as a page holds it before it writes.
  const write = (mib: number): Operation => ({
    name: `${mib} MiB write-file`,
    args: [writePath, mib * MiB],
    prepare: `const [path, size, done] = arguments;
      const bytes = new Uint8Array(size);
      for (let i = 0; i < size; i += 4096) bytes[i] = i & 255;
      let binary = "";
      for (let i = 0; i < size; i += 0x8000) binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      window.__benchData = btoa(binary);
      done();`,
    script: `const [path, size, done] = arguments;
      const data = window.__benchData;
      window.__benchData = null;
      window.__QUELVO_IPC__.invoke("plugin:fs|write-file", { path, data }).then(
        () => done({ ok: true, detail: "written" }), (e) => done({ ok: false, detail: String(e).slice(0, 120) }));`,
  });
  // The page reads a 64 MiB file through the local-file route; another program may make it grow
  // to 1 GiB 50 ms after the request.
  const localFileRead = (growing: boolean): Operation => ({
    name: growing ? "64 MiB growing file" : "64 MiB local-file",
    args: [growingPath],
    atStart: () => {
      truncateSync(growingPath, 64 * MiB);
      if (growing) setTimeout(() => truncateSync(growingPath, 1024 * MiB), 50);
    },
    script: `const [path, done] = arguments;
      let received = 0;
      fetch("/local-file?path=" + encodeURIComponent(path), { headers: { "Quelvo-Read-File": "1" } }).then(async (r) => {
        const reader = r.body.getReader();
        for (;;) { const { done: end, value } = await reader.read(); if (end) break; received += value.length; }
        done({ ok: true, detail: received + " of " + r.headers.get("Content-Length") + " bytes" });
      }).catch((e) => done({ ok: false, detail: received + " bytes, then " + String(e).slice(0, 80) }));`,
  });
  const operations: Operation[] = [
    { name: "idle (3 s)", args: [], script: `const done = arguments[0]; setTimeout(() => done({ ok: true, detail: "idle" }), 3000);` },
    write(50),
    {
      name: "50 MiB read-file",
      args: [readPath],
      script: `const [path, done] = arguments;
        window.__QUELVO_IPC__.invoke("plugin:fs|read-file", { path }).then(
          (text) => done({ ok: true, detail: text.length + " base64 characters" }), (e) => done({ ok: false, detail: String(e) }));`,
    },
    {
      name: `${LIST_ENTRIES}-entry read-dir`,
      args: [listPath],
      script: `const [path, done] = arguments;
        window.__QUELVO_IPC__.invoke("plugin:fs|read-dir", { path }).then(
          (entries) => done({ ok: true, detail: entries.length + " entries" }), (e) => done({ ok: false, detail: String(e) }));`,
    },
    {
      name: `${LINE_MIB} MiB line`,
      args: [linePath],
      script: `const [path, done] = arguments;
        const ipc = window.__QUELVO_IPC__;
        ipc.invoke("plugin:fs|read-text-file-lines", { path })
          .then((rid) => ipc.invoke("plugin:fs|read-text-file-lines-next", { rid }))
          .then((line) => done({ ok: true, detail: line.length + " characters" }), (e) => done({ ok: false, detail: String(e) }));`,
    },
    {
      name: "20 MiB api_fetch",
      args: [fetchUrl],
      script: `const [url, done] = arguments;
        window.__QUELVO_IPC__.invoke("api_fetch", { req: { url } }).then(
          (r) => done({ ok: true, detail: r.body.length + " characters" }), (e) => done({ ok: false, detail: String(e) }));`,
    },
    write(Number(process.env.BRIDGE_STALL_OVER_MIB ?? 400)),
    {
      name: `${BIG_READ_MIB} MiB read-file`,
      args: [bigReadPath],
      script: `const [path, done] = arguments;
        window.__QUELVO_IPC__.invoke("plugin:fs|read-file", { path }).then(
          (text) => done({ ok: true, detail: text.length + " base64 characters" }), (e) => done({ ok: false, detail: String(e) }));`,
    },
    {
      // Four 50 MiB hand-overs asked for and left untaken, then a fetch whose reply would be the
      // fifth; they are taken afterwards.
      name: "100 MiB api_fetch, 4 untaken",
      args: [readPath, `${fetchBase}/100`],
      prepare: `const [path, url, done] = arguments;
        const ipc = window.__QUELVO_IPC__;
        Promise.all([0, 1, 2, 3].map(() => ipc.invoke("plugin:fs|read-file-into-page", { path }).then((r) => r.token, () => null)))
          .then((tokens) => { window.__untaken = tokens; done(); });`,
      script: `const [path, url, done] = arguments;
        const untaken = window.__untaken;
        const takeAll = () => untaken.forEach((token) => token && window.__QUELVO_FILE_BYTES__(token));
        window.__QUELVO_IPC__.invoke("api_fetch", { req: { url } }).then(
          (r) => { takeAll(); done({ ok: true, detail: r.body.length + " characters, " + untaken.filter(Boolean).length + " waiting" }); },
          (e) => { takeAll(); done({ ok: false, detail: String(e) + " (" + untaken.filter(Boolean).length + " waiting)" }); });`,
    },
    {
      // Posted straight to the message handler, past the bridge, with a key that is not the bridge's.
      name: `${RAW_MIB} MiB raw, wrong key`,
      args: [RAW_MIB * MiB],
      prepare: `const [size, done] = arguments;
        window.__benchData = "0".repeat(32) + "\\nkv_get\\n" + "x".repeat(size);
        done();`,
      script: `const [size, done] = arguments;
        const message = window.__benchData;
        window.__benchData = null;
        window.webkit.messageHandlers.quelvo.postMessage(message).then(
          (r) => done({ ok: false, detail: String(r).slice(0, 120) }), (e) => done({ ok: false, detail: String(e).slice(0, 120) }));`,
    },
    {
      // Empty hand-overs asked for and never taken: how many the page's process keeps.
      name: "20,000 empty hand-overs",
      args: [emptyPath, 20_000],
      script: `const [path, count, done] = arguments;
        const ipc = window.__QUELVO_IPC__;
        const asks = [];
        for (let i = 0; i < count; i++) asks.push(ipc.invoke("plugin:fs|read-file-into-page", { path }).then((r) => r.token, () => null));
        Promise.all(asks).then((tokens) => {
          const kept = tokens.filter(Boolean);
          kept.forEach((token) => window.__QUELVO_FILE_BYTES__(token));
          done({ ok: true, detail: kept.length + " of " + count + " kept untaken" });
        });`,
    },
    localFileRead(false),
    localFileRead(true),
  ];

  // BRIDGE_STALL_ONLY: a pattern of the operations to run (the idle baseline always runs).
  const only = process.env.BRIDGE_STALL_ONLY ? new RegExp(process.env.BRIDGE_STALL_ONLY) : null;
  if (only) operations.splice(1, operations.length, ...operations.slice(1).filter((op) => only.test(op.name)));
  console.log(`longest UI-thread gap (a second window's longest bridge ping) per operation; load average ${loadavg()[0]!.toFixed(1)} on ${cpus().length} cores`);
  const results = new Map<string, number[]>();
  for (let run = 0; run < RUNS; run++) {
    for (const op of operations) {
      const { ms, pings, outcome } = await longestGap(app, op);
      results.set(op.name, [...(results.get(op.name) ?? []), ms]);
      console.log(`  run ${run + 1} ${op.name.padEnd(20)} longest gap ${ms.toFixed(0).padStart(6)} ms over ${pings} pings (${outcome})`);
    }
  }
  const idle = Math.max(...results.get(operations[0]!.name)!);
  for (const [name, values] of results) {
    const worst = Math.max(...values);
    console.log(`${name.padEnd(20)} worst ${worst.toFixed(0).padStart(6)} ms  (${(worst / Math.max(1, idle)).toFixed(1)}x idle)`);
  }
  await runInWindow(app, PINGER, "window.__ping.stop = true; return true;");
} finally {
  await app.close();
  server.close();
}
