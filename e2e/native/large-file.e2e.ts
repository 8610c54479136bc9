// A large file read through fs:read-file: the bytes arrive intact, and what the program's
// processes (the executable and WebKit's) need for it stays a small multiple of the file's size
// (a JSON number per byte once took seventy times the size).
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, expect, test } from "vitest";
import { invokeInPage, scratchDir, startApp, waitFor, type RunningApp } from "./desktop";
import { processTree, statusKiB } from "./processes";

const SIZE = 32 * 1024 * 1024;
// Measured about 11x in all (the executable's reply text, script string and WebKit's copies of
// it, the page's copies); a JSON number per byte was about 70x.
const ALLOWED_MULTIPLE = 16;

let app: RunningApp;
beforeAll(async () => {
  app = await startApp();
});
afterAll(async () => {
  await app?.close();
});

test("a 32 MiB file arrives intact and costs a small multiple of its size", async () => {
  const path = join(scratchDir, "large-file.bin");
  const bytes = Buffer.alloc(SIZE);
  for (let i = 0; i < SIZE; i += 4096) bytes.writeUInt32LE((i * 2654435761) >>> 0, i);
  writeFileSync(path, bytes);
  const expectedSum = bytes.reduce((sum, byte, i) => (i % 4096 < 4 ? (sum + byte * (i + 1)) % 1_000_000_007 : sum), 0);

  const pid = Number(/windows created pid=(\d+)/.exec(app.stderr())?.[1]);
  expect(pid).toBeGreaterThan(0);
  expect(await invokeInPage(app, "allow_file", { path })).toEqual({ ok: true, value: null });

  const tree = processTree(pid);
  const before = new Map(tree.map((p) => [p, statusKiB(p, "VmRSS")]));
  // Peak resident sizes start again from the current ones (clear_refs 5), so the peaks below are this read's.
  for (const p of tree) writeFileSync(`/proc/${p}/clear_refs`, "5");

  const outcome = await app.executeAsync<{ length?: number; sum?: number; error?: string }>(
    `const [path, done] = arguments;
     window.__QUELVO_IPC__.invoke("plugin:fs|read-file", { path }).then((text) => {
       const binary = atob(text);
       let sum = 0;
       for (let i = 0; i < binary.length; i++) if (i % 4096 < 4) sum = (sum + binary.charCodeAt(i) * (i + 1)) % 1000000007;
       done({ length: binary.length, sum });
     }, (error) => done({ error: String(error) }));`,
    path,
  );
  expect(outcome).toEqual({ length: SIZE, sum: expectedSum });

  const perProcess = tree.map((p) => {
    const comm = readFileSync(`/proc/${p}/comm`, "utf8").trim();
    return `${comm} ${((statusKiB(p, "VmHWM") - (before.get(p) ?? 0)) / 1024).toFixed(0)} MiB`;
  });
  console.log(perProcess.join(", "));
  const grownKiB = tree.reduce((total, p) => total + Math.max(0, statusKiB(p, "VmHWM") - (before.get(p) ?? 0)), 0);
  const multiple = (grownKiB * 1024) / SIZE;
  console.log(`fs:read-file of ${SIZE / 1048576} MiB: processes grew by ${(grownKiB / 1024).toFixed(0)} MiB at peak (${multiple.toFixed(1)}x)`);
  expect(multiple).toBeLessThan(ALLOWED_MULTIPLE);
  // And the program is still there to answer.
  await waitFor(async () => (await invokeInPage(app, "platform_info")).ok, "the program after the read");
});
