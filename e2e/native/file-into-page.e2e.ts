// Local files handed to the page's web process and taken by the page as one ArrayBuffer, as the
// page's fetchFile reads converted PDFs: the bytes arrive whole, each hand-over is taken once,
// and what fs:read-file refuses is refused with its text.
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, expect, test } from "vitest";
import { invokeInPage, scratchDir, startApp, waitFor, type RunningApp } from "./desktop";

const SIZE = 32 * 1024 * 1024;

let app: RunningApp;
beforeAll(async () => {
  app = await startApp();
});
afterAll(async () => {
  await app?.close();
});

interface Taken {
  length?: number;
  sum?: number;
  again?: unknown;
  error?: string;
}

/** Asks for `path` into the page, takes the bytes (twice) and sums every 4096th word. */
function takeInPage(path: string): Promise<Taken> {
  return app.executeAsync<Taken>(
    `const [path, done] = arguments;
     window.__QUELVO_IPC__.invoke("plugin:fs|read-file-into-page", { path }).then(({ token, size }) => {
       const buffer = window.__QUELVO_FILE_BYTES__(token);
       if (!(buffer instanceof ArrayBuffer) || buffer.byteLength !== size) return done({ error: "no buffer of the size" });
       const bytes = new Uint8Array(buffer);
       let sum = 0;
       for (let i = 0; i < bytes.length; i++) if (i % 4096 < 4) sum = (sum + bytes[i] * (i + 1)) % 1000000007;
       done({ length: bytes.length, sum, again: window.__QUELVO_FILE_BYTES__(token) });
     }, (error) => done({ error: String(error) }));`,
    path,
  );
}

test("a 32 MiB file allowed for the page arrives whole and is taken once", async () => {
  const folder = join(scratchDir, "into-page", "a b#1&path=x");
  mkdirSync(folder, { recursive: true });
  const path = join(folder, "große 100%.bin");
  const bytes = Buffer.alloc(SIZE);
  for (let i = 0; i < SIZE; i += 4096) bytes.writeUInt32LE((i * 2654435761) >>> 0, i);
  writeFileSync(path, bytes);
  const expectedSum = bytes.reduce((sum, byte, i) => (i % 4096 < 4 ? (sum + byte * (i + 1)) % 1_000_000_007 : sum), 0);

  expect(await takeInPage(path)).toEqual({ error: `forbidden path: ${path}` });
  expect(await invokeInPage(app, "allow_file", { path })).toEqual({ ok: true, value: null });
  expect(await takeInPage(path)).toEqual({ length: SIZE, sum: expectedSum, again: null });
  // A guessed token takes nothing, and the page cannot put another function in its place.
  expect(
    await app.executeAsync(
      `const done = arguments[0];
       window.__QUELVO_FILE_BYTES__ = () => "mine";
       done([window.__QUELVO_FILE_BYTES__("0123456789abcdef0123456789abcdef"), typeof window.__QUELVO_FILE_BYTES__]);`,
    ),
  ).toEqual([null, "function"]);
});

test("what fs:read-file refuses is refused with its text, a FIFO included", async () => {
  const folder = join(scratchDir, "into-page-refusals");
  mkdirSync(folder, { recursive: true });
  const note = join(folder, "note.md");
  writeFileSync(note, "# note\n");
  const fifo = join(folder, "pipe");
  execFileSync("mkfifo", [fifo]);
  const missing = join(folder, "gone.md");
  for (const path of [note, folder, fifo, missing]) {
    expect(await invokeInPage(app, "allow_file", { path })).toEqual({ ok: true, value: null });
  }
  expect(await takeInPage(note)).toMatchObject({ length: 7 });
  for (const path of [folder, fifo, missing, "/etc/passwd", "notes/relative.md"]) {
    const readFile = await invokeInPage(app, "plugin:fs|read-file", { path });
    expect(readFile.ok, path).toBe(false);
    expect(await invokeInPage(app, "plugin:fs|read-file-into-page", { path }), path).toEqual(readFile);
  }
});

test("a page that asks and never takes is refused once 256 MiB or 64 files wait for it, until it takes some or reloads", async () => {
  const folder = join(scratchDir, "into-page-waiting");
  mkdirSync(folder, { recursive: true });
  const path = join(folder, "sparse.bin");
  execFileSync("truncate", ["-s", "100M", path]);
  expect(await invokeInPage(app, "allow_file", { path })).toEqual({ ok: true, value: null });
  const ask = () =>
    app.executeAsync<{ token?: string; error?: string }>(
      `const [path, done] = arguments;
       window.__QUELVO_IPC__.invoke("plugin:fs|read-file-into-page", { path })
         .then(({ token }) => done({ token }), (error) => done({ error: String(error) }));`,
      path,
    );
  const first = await ask();
  expect(first.token).toBeTruthy();
  expect((await ask()).token).toBeTruthy();
  expect(await ask()).toEqual({ error: "cannot read the file: too many files are waiting for the page" });
  const taken = await app.executeAsync<number>(
    `const [token, done] = arguments; done(window.__QUELVO_FILE_BYTES__(token).byteLength);`,
    first.token,
  );
  expect(taken).toBe(100 * 1024 * 1024);
  expect((await ask()).token).toBeTruthy();

  // A reload drops what the last document left untaken: the new one may ask for as much again.
  await app.execute(`window.__beforeReload = true; setTimeout(() => location.reload(), 0); return true`);
  await waitFor(
    () => app.execute<boolean>(`return !window.__beforeReload && document.readyState === "complete" && !!window.__QUELVO_FILE_BYTES__`),
    "the reloaded page",
    60_000,
  );
  expect((await ask()).token).toBeTruthy();
  expect((await ask()).token).toBeTruthy();
  expect(await ask()).toEqual({ error: "cannot read the file: too many files are waiting for the page" });

  // A long reply is handed over the same way: while 200 MiB wait, an 80 MiB one is refused with the
  // reason rather than copied into the page on the main thread.
  const sixty = join(folder, "sixty.bin");
  execFileSync("truncate", ["-s", "60M", sixty]);
  expect(await invokeInPage(app, "allow_file", { path: sixty })).toEqual({ ok: true, value: null });
  expect(await invokeInPage(app, "plugin:fs|read-file", { path: sixty })).toEqual({
    ok: false,
    error: "the page could not take the reply (cannot read the file: too many files are waiting for the page)",
  });

  // Empty hand-overs count too: no more than 64 wait for a page, whatever their size.
  const empty = join(folder, "empty.bin");
  writeFileSync(empty, "");
  expect(await invokeInPage(app, "allow_file", { path: empty })).toEqual({ ok: true, value: null });
  const emptyOutcomes = await app.executeAsync<string[]>(
    `const [path, done] = arguments;
     const asks = [];
     for (let i = 0; i < 100; i++)
       asks.push(window.__QUELVO_IPC__.invoke("plugin:fs|read-file-into-page", { path }).then(() => "kept", (e) => String(e)));
     Promise.all(asks).then(done);`,
    empty,
  );
  expect(emptyOutcomes.filter((o) => o === "kept")).toHaveLength(64 - 2);
  expect(new Set(emptyOutcomes.filter((o) => o !== "kept"))).toEqual(
    new Set(["cannot read the file: too many files are waiting for the page"]),
  );
});
