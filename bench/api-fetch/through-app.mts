// Runs inside e2e/native/harness.sh (display, session bus, keyring). The page of the real
// executable asks api_fetch for a 256 MiB reply of 0x01 bytes and a 50 MiB text reply from a
// loopback server; prints the time until the page holds the body, the peak growth of the
// proportional set size of all the program's processes (the executable and WebKit's) while it
// comes, and the ratios to the reply's size and to curl alone fetching the same reply.
import { spawn } from "node:child_process";
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { readFileSync } from "node:fs";
import { programPid, sleep, startApp } from "../../e2e/native/desktop";
import { processTree } from "../../e2e/native/processes";

const MiB = 1 << 20;
/** 1 MiB of whole lines of JSON text (some of it beyond ASCII), padded with spaces. */
function textChunk(): string {
  const line = '{"id":12345,"title":"Quarterly notes","text":"café naïve — plain words"}\n';
  const lines = Math.floor(MiB / Buffer.byteLength(line));
  const text = line.repeat(lines);
  return text + " ".repeat(MiB - Buffer.byteLength(text));
}
const text = textChunk();
// Every reply is its 1 MiB chunk repeated; `characters` is what the page's string holds.
const cases = [
  { name: "256 MiB of 0x01 bytes", path: "/ones", size: 256 * MiB, chunk: Buffer.alloc(MiB, 1), characters: 256 * MiB },
  { name: "50 MiB of ordinary text", path: "/text", size: 50 * MiB, chunk: Buffer.from(text), characters: 50 * text.length },
];

const server = createServer((req, res) => {
  const c = cases.find((x) => x.path === req.url);
  if (!c) return void res.writeHead(404).end();
  res.writeHead(200, { "content-type": "application/octet-stream", "content-length": String(c.size) });
  let left = c.size;
  const more = () => {
    while (left > 0) {
      const piece = left >= c.chunk.length ? c.chunk : c.chunk.subarray(0, left);
      left -= piece.length;
      if (!res.write(piece)) return void res.once("drain", more);
    }
    res.end();
  };
  more();
});
await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
const base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;

function pssBytes(pids: number[]): number {
  let total = 0;
  for (const pid of pids) {
    try {
      total += Number(/^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))?.[1] ?? 0) * 1024;
    } catch {
      /* ended meanwhile */
    }
  }
  return total;
}

/** Seconds curl takes to fetch `url` to /dev/null (in a process of its own: this one serves it). */
function curlAlone(url: string): Promise<number> {
  return new Promise((resolve, reject) => {
    const start = performance.now();
    const child = spawn("curl", ["-sS", "-o", "/dev/null", url], { stdio: "inherit" });
    child.on("error", reject);
    child.on("exit", (code) => (code === 0 ? resolve((performance.now() - start) / 1000) : reject(new Error(`curl ended with ${code}`))));
  });
}

// A fresh program per reply: memory a process got for one reply and kept would hide the next one's.
try {
  for (const c of cases) {
    const curlSeconds = await curlAlone(base + c.path);
    const app = await startApp();
    try {
      await sleep(1500);
      const pids = processTree(programPid(app));
      const before = pssBytes(pids);
      let peak = before;
      await app.execute(
        `const url = arguments[0];
         const t0 = performance.now();
         window.__QUELVO_IPC__.invoke("api_fetch", { req: { url } }).then(
           (r) => { window.__benchBody = r.body; window.__benchReply = { ok: true, ms: performance.now() - t0, status: r.status, length: r.body.length }; },
           (e) => { window.__benchReply = { ok: false, error: String(e) }; });`,
        base + c.path,
      );
      let reply: { ok: boolean; ms?: number; status?: number; length?: number; error?: string } | null = null;
      while (!reply) {
        peak = Math.max(peak, pssBytes(pids));
        await sleep(100);
        reply = await app.execute("return window.__benchReply ?? null");
      }
      peak = Math.max(peak, pssBytes(pids));
      if (!reply.ok || reply.length !== c.characters) {
        console.log(`${c.name.padEnd(26)} FAILED: ${reply.error ?? `status ${reply.status}, ${reply.length} characters for ${c.characters}`}`);
        continue;
      }
      const seconds = reply.ms! / 1000;
      console.log(
        `${c.name.padEnd(26)} page ${seconds.toFixed(2).padStart(6)} s  peak PSS of the program +${((peak - before) / MiB).toFixed(1).padStart(7)} MiB ` +
          `(${((peak - before) / c.size).toFixed(2)}x the reply)  curl ${curlSeconds.toFixed(2)} s  page/curl time ${(seconds / curlSeconds).toFixed(1)}x`,
      );
    } finally {
      await app.close();
    }
  }
} finally {
  server.close();
}
