// Local files read through the app origin's local-file route, as the page reads converted PDFs:
// the bytes arrive whole, never more than announced, and what fs:read-file refuses is refused the
// same way.
import { spawn } from "node:child_process";
import { mkdirSync, truncateSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, expect, test } from "vitest";
import { invokeInPage, programPid, running, scratchDir, startApp, type RunningApp } from "./desktop";

const SIZE = 32 * 1024 * 1024;

let app: RunningApp;
beforeAll(async () => {
  app = await startApp();
});
afterAll(async () => {
  await app?.close();
});

interface Fetched {
  status?: number;
  length?: number;
  sum?: number;
  text?: string;
  error?: string;
}

/** Fetches `path` from the page (with the page's header unless `bare`) and sums every 4096th word. */
function fetchInPage(path: string, bare = false): Promise<Fetched> {
  return app.executeAsync<Fetched>(
    `const [path, bare, done] = arguments;
     fetch("/local-file?path=" + encodeURIComponent(path), bare ? {} : { headers: { "Quelvo-Read-File": "1" } })
       .then(async (response) => {
         if (!response.ok) return done({ status: response.status, text: await response.text() });
         const bytes = new Uint8Array(await response.arrayBuffer());
         let sum = 0;
         for (let i = 0; i < bytes.length; i++) if (i % 4096 < 4) sum = (sum + bytes[i] * (i + 1)) % 1000000007;
         done({ status: response.status, length: bytes.length, sum });
       }, (error) => done({ error: String(error) }));`,
    path,
    bare,
  );
}

test("a 32 MiB file allowed for the page arrives whole, whatever its name holds", async () => {
  const folder = join(scratchDir, "local-file", "a b#1&path=x");
  mkdirSync(folder, { recursive: true });
  const path = join(folder, "große 100%.bin");
  const bytes = Buffer.alloc(SIZE);
  for (let i = 0; i < SIZE; i += 4096) bytes.writeUInt32LE((i * 2654435761) >>> 0, i);
  writeFileSync(path, bytes);
  const expectedSum = bytes.reduce((sum, byte, i) => (i % 4096 < 4 ? (sum + byte * (i + 1)) % 1_000_000_007 : sum), 0);

  expect(await fetchInPage(path)).toEqual({ status: 403, text: `forbidden path: ${path}` });
  expect(await invokeInPage(app, "allow_file", { path })).toEqual({ ok: true, value: null });
  expect(await fetchInPage(path)).toEqual({ status: 200, length: SIZE, sum: expectedSum });
});

test("a file that grows or shrinks while the page reads it ends the read with an error, never past the length announced", async () => {
  const folder = join(scratchDir, "local-file-changing");
  mkdirSync(folder, { recursive: true });
  const size = 64 * 1024 * 1024;
  const changes: [string, (path: string) => void][] = [
    ["grows to 1 GiB", (path) => truncateSync(path, 1024 * 1024 * 1024)],
    ["shrinks to half", (path) => truncateSync(path, size / 2)],
  ];
  for (const [what, change] of changes) {
    const path = join(folder, `${what}.bin`);
    writeFileSync(path, "");
    truncateSync(path, size);
    expect(await invokeInPage(app, "allow_file", { path })).toEqual({ ok: true, value: null });
    // The page reads the body piece by piece and keeps only the count; the file changes as soon
    // as its first bytes are in.
    await app.execute(
      `const path = arguments[0];
       const read = { received: 0 };
       window.__changing = read;
       read.first = new Promise((first) => {
         read.done = fetch("/local-file?path=" + encodeURIComponent(path), { headers: { "Quelvo-Read-File": "1" } })
           .then(async (response) => {
             read.status = response.status;
             read.length = Number(response.headers.get("Content-Length"));
             const reader = response.body.getReader();
             for (;;) {
               const { done, value } = await reader.read();
               if (done) return;
               read.received += value.length;
               first();
             }
           })
           .then(() => "ended", (error) => "failed: " + String(error))
           .finally(first);
       });`,
      path,
    );
    await app.executeAsync(`window.__changing.first.then(() => arguments[0]())`);
    change(path);
    const outcome = await app.executeAsync<{ status: number; length: number; received: number; ending: string }>(
      `const read = window.__changing;
       read.done.then((ending) => arguments[0]({ status: read.status, length: read.length, received: read.received, ending }));`,
    );
    expect(outcome, what).toMatchObject({ status: 200, length: size, ending: expect.stringMatching(/^failed: /) });
    expect(outcome.received, what).toBeGreaterThan(0);
    expect(outcome.received, what).toBeLessThan(size);
  }
});

test("what fs:read-file refuses is refused with its text, and so is a request the page's script did not make", async () => {
  const folder = join(scratchDir, "local-file-refusals");
  mkdirSync(folder, { recursive: true });
  const note = join(folder, "note.md");
  writeFileSync(note, "# note\n");
  for (const path of [note, folder]) expect(await invokeInPage(app, "allow_file", { path })).toEqual({ ok: true, value: null });

  expect(await fetchInPage(note)).toMatchObject({ status: 200, length: 7 });
  expect(await fetchInPage(folder)).toEqual({ status: 403, text: `is a directory: ${folder}` });
  expect(await fetchInPage("/etc/passwd")).toEqual({ status: 403, text: "forbidden path: /etc/passwd" });
  const missing = join(folder, "gone.md");
  expect(await invokeInPage(app, "allow_file", { path: missing })).toEqual({ ok: true, value: null });
  expect(await fetchInPage(missing)).toMatchObject({ status: 404 });
  // An element load or a navigation cannot send the header.
  expect(await fetchInPage(note, true)).toMatchObject({ status: 403, text: expect.stringMatching(/^fs:read-file not allowed/) });
  // fs:read-file itself still answers as before.
  expect(await invokeInPage(app, "plugin:fs|read-file", { path: note })).toEqual({
    ok: true,
    value: Buffer.from("# note\n").toString("base64"),
  });
});

test("a file that keeps turning into a link to a device, a FIFO or a folder while the page reads it gets an answer every time", async () => {
  const folder = join(scratchDir, "local-file-flipping");
  mkdirSync(folder, { recursive: true });
  const path = join(folder, "flip.txt");
  const content = "the file's own text\n";
  writeFileSync(path, content);
  expect(await invokeInPage(app, "allow_file", { path })).toEqual({ ok: true, value: null });
  // Another program keeps changing what the path is, as fast as it can, until the page is done.
  const flipper = spawn(
    process.execPath,
    [
      "-e",
      `const fs = require("node:fs");
       const [path, content] = process.argv.slice(1);
       const staged = path + ".staged";
       const shapes = [
         () => fs.symlinkSync("/dev/zero", staged),
         () => fs.writeFileSync(staged, content),
         () => require("node:child_process").execFileSync("mkfifo", [staged]),
         () => fs.writeFileSync(staged, content),
         () => fs.mkdirSync(staged),
         () => fs.writeFileSync(staged, content),
         () => {},
       ];
       for (let i = 0; ; i++) {
         fs.rmSync(path, { recursive: true, force: true });
         shapes[i % shapes.length]();
         if (i % shapes.length !== shapes.length - 1) fs.renameSync(staged, path);
       }`,
      path,
      content,
    ],
    { stdio: "ignore" },
  );
  try {
    const outcome = await app.executeAsync<{ same: number; refused: number; wrong: string[] }>(
      `const [path, content, done] = arguments;
       const invoke = window.__QUELVO_IPC__.invoke;
       const outcome = { same: 0, refused: 0, wrong: [] };
       const expected = { "plugin:fs|read-file": btoa(content), "plugin:fs|read-text-file": content };
       (async () => {
         for (let round = 0; round < 400; round++) {
           await Promise.all(Object.keys(expected).flatMap((cmd) => [0, 1, 2].map(() => invoke(cmd, { path }).then(
             (value) => { if (value === expected[cmd]) outcome.same++; else outcome.wrong.push(String(value).slice(0, 40)); },
             (error) => { if (typeof error === "string" && error) outcome.refused++; else outcome.wrong.push(String(error)); },
           ))));
         }
         done(outcome);
       })();`,
      path,
      content,
    );
    expect(outcome.wrong).toEqual([]);
    expect(outcome.same + outcome.refused).toBe(2400);
  } finally {
    flipper.kill();
  }
  // Still running, and answering.
  expect(running(programPid(app))).toBe(true);
  expect(await invokeInPage(app, "platform_info")).toMatchObject({ ok: true, value: { os: "linux" } });
});
