// Runs inside e2e/native/harness.sh (display, session bus). See run.sh for what it prints.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { invokeInPage, programPid, scratchDir, startApp, type RunningApp } from "../../e2e/native/desktop";
import { processTree, statusKiB } from "../../e2e/native/processes";

const SIZE = Number(process.env.FILE_READ_BENCH_MIB ?? 32) * 1024 * 1024;
const RUNS = Number(process.env.FILE_READ_BENCH_RUNS ?? 3);
const TARGET_MULTIPLE = 2;
const TARGET_MS = 500;

type Way = "handed to the page" | "local-file route" | "fs:read-file";

// Each script resolves with the bytes' length and the milliseconds from the request to the bytes
// in one Uint8Array; the bytes are then dropped.
const SCRIPTS: Record<Way, string> = {
  "handed to the page": `const [path, done] = arguments;
    const start = performance.now();
    // As the page's fetchFile reads it: the file handed to the page's web process, then taken.
    window.__QUELVO_IPC__.invoke("plugin:fs|read-file-into-page", { path }).then(({ token }) => {
      const bytes = new Uint8Array(window.__QUELVO_FILE_BYTES__(token));
      done({ length: bytes.length, ms: performance.now() - start });
    }, (e) => done({ error: String(e) }));`,
  "local-file route": `const [path, done] = arguments;
    const start = performance.now();
    fetch("/local-file?path=" + encodeURIComponent(path), { headers: { "Quelvo-Read-File": "1" }, cache: "no-store" })
      .then(async (r) => {
        if (!r.ok) throw await r.text();
        // As the page's fetchFile reads it: into one array of the announced size.
        const out = new Uint8Array(Number(r.headers.get("Content-Length")));
        const reader = r.body.getReader();
        let at = 0;
        for (;;) { const { done, value } = await reader.read(); if (done) break; out.set(value, at); at += value.length; }
        return out.subarray(0, at);
      })
      .then((bytes) => done({ length: bytes.length, ms: performance.now() - start }), (e) => done({ error: String(e) }));`,
  "fs:read-file": `const [path, done] = arguments;
    const start = performance.now();
    window.__QUELVO_IPC__.invoke("plugin:fs|read-file", { path }).then((text) => {
      let bytes;
      if (Uint8Array.fromBase64) bytes = Uint8Array.fromBase64(text);
      else { const b = atob(text); bytes = new Uint8Array(b.length); for (let i = 0; i < b.length; i++) bytes[i] = b.charCodeAt(i); }
      done({ length: bytes.length, ms: performance.now() - start });
    }, (e) => done({ error: String(e) }));`,
};

async function measureOnce(app: RunningApp, pid: number, way: Way, path: string) {
  const tree = processTree(pid);
  const before = new Map(tree.map((p) => [p, statusKiB(p, "VmRSS")]));
  // Peak resident sizes start again from the current ones, so the peaks below are this read's.
  for (const p of tree) {
    try {
      writeFileSync(`/proc/${p}/clear_refs`, "5");
    } catch {
      /* ended meanwhile */
    }
  }
  const outcome = await app.executeAsync<{ length?: number; ms?: number; error?: string }>(SCRIPTS[way], path);
  if (outcome.error || outcome.length !== SIZE) throw new Error(`${way}: ${outcome.error ?? `got ${outcome.length} bytes`}`);
  const grownKiB = tree.reduce((total, p) => total + Math.max(0, statusKiB(p, "VmHWM") - (before.get(p) ?? 0)), 0);
  return { ms: outcome.ms ?? 0, grownBytes: grownKiB * 1024 };
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];

async function main() {
  const path = join(scratchDir, "file-read-bench.bin");
  const bytes = Buffer.alloc(SIZE);
  for (let i = 0; i < SIZE; i += 4096) bytes.writeUInt32LE((i * 2654435761) >>> 0, i);
  writeFileSync(path, bytes);

  const app = await startApp();
  try {
    const pid = programPid(app);
    const allowed = await invokeInPage(app, "allow_file", { path });
    if (!allowed.ok) throw new Error(`allow_file: ${JSON.stringify(allowed.error)}`);
    const results: Record<Way, { ms: number[]; grown: number[] }> = {
      "handed to the page": { ms: [], grown: [] },
      "local-file route": { ms: [], grown: [] },
      "fs:read-file": { ms: [], grown: [] },
    };
    // Alternating, so both ways see the same machine load.
    for (let run = 0; run < RUNS; run++) {
      for (const way of Object.keys(results) as Way[]) {
        const { ms, grownBytes } = await measureOnce(app, pid, way, path);
        results[way].ms.push(ms);
        results[way].grown.push(grownBytes);
      }
    }
    const mib = SIZE / 1048576;
    for (const [way, r] of Object.entries(results) as [Way, { ms: number[]; grown: number[] }][]) {
      const ms = median(r.ms);
      const multiple = median(r.grown) / SIZE;
      console.log(
        `${way}, ${mib} MiB (median of ${RUNS}): ${ms.toFixed(0)} ms [${r.ms.map((m) => m.toFixed(0)).join(" ")}], ` +
          `processes grew by ${(median(r.grown) / 1048576).toFixed(0)} MiB at peak, ${multiple.toFixed(2)}x the file ` +
          `[${r.grown.map((g) => (g / SIZE).toFixed(2)).join(" ")}]`,
      );
    }
    const handed = results["handed to the page"];
    const ms = median(handed.ms);
    const multiple = median(handed.grown) / SIZE;
    const against = (way: Way, name: string) =>
      `against ${name}: ${(ms / median(results[way].ms)).toFixed(2)} of its time, ` +
      `${(median(handed.grown) / Math.max(1, median(results[way].grown))).toFixed(2)} of its memory`;
    console.log(
      `handed to the page: ${ms.toFixed(0)} ms against the ${TARGET_MS} ms target (${(ms / TARGET_MS).toFixed(2)}), ` +
        `${multiple.toFixed(2)}x the file's size against ${TARGET_MULTIPLE}x (${(multiple / TARGET_MULTIPLE).toFixed(2)}); ` +
        `${against("local-file route", "the local-file route")}; ${against("fs:read-file", "fs:read-file")}`,
    );
  } finally {
    await app.close();
  }
}

main().catch((error) => {
  console.error(String(error));
  process.exit(1);
});
