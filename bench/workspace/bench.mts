// Files and Notes over a generated vault of 6,000 files: how many requests and how long the
// whole-vault index and the notes index take to build, the main-thread time of one search
// keystroke over the 4,000 indexed files, and the DOM size of the table for a folder of
// 5,000 files before and after scrolling to its end.
import { cpus, loadavg } from "node:os";
import { startAppEnv } from "../../e2e/browser/harness";

const TREE = "/api/mobile/vault/tree";
const FILE = "/api/mobile/vault/file";

const env = await startAppEnv();

try {
  env.service.generateLargeVault({ files: 6000, perFolder: 100, root: "bulk" });
  env.service.generateLargeVault({ files: 1000, perFolder: 100, root: "notes/bulk" });
  console.log(
    `workspace: Files and Notes over a generated vault (Chromium; load average ${loadavg()[0]!.toFixed(1)} on ${cpus().length} cores)`,
  );

  // Whole-vault index of the Files view.
  env.service.clearLog();
  const open = Date.now();
  const files = await env.open({ route: "/files", signedIn: true, context: { viewport: { width: 1440, height: 900 } } });
  const filesPage = files.page;
  await filesPage.waitForSelector('.fl3-root[data-indexing="false"]', { timeout: 300_000 });
  const indexMs = Date.now() - open;
  const listings = env.service.requests().filter((r) => r.path === TREE).length;
  console.log(`  files index: ${listings} folder listings (the table's and the tree's included) in ${indexMs} ms (caps: 800 listings, 4000 files)`);

  // One keystroke of search over the full index: the input event and the render it causes,
  // timed inside the page (the render runs in a microtask after the event).
  const total = await filesPage.evaluate(() => document.querySelectorAll(".fl3-row").length);
  const samples: number[] = [];
  let resultRows = 0;
  for (const query of ["n", "no", "not", "note", "note-", "note-0", "note-01", "note-012", "f3", "bulk/f1", "bulk/f12/", "zzz"]) {
    samples.push(
      await filesPage.evaluate(async (q) => {
        const input = document.querySelector<HTMLInputElement>(".fl3-search input")!;
        const started = performance.now();
        input.value = q;
        input.dispatchEvent(new Event("input", { bubbles: true }));
        await Promise.resolve();
        return performance.now() - started;
      }, query),
    );
    await filesPage.waitForTimeout(50);
    if (query === "note-0") resultRows = await filesPage.locator(".fl3-row").count();
  }
  samples.sort((a, b) => a - b);
  console.log(
    `  search keystroke over the index: median ${samples[samples.length >> 1]!.toFixed(1)} ms, worst ${samples.at(-1)!.toFixed(1)} ms ` +
      `(target under 16 ms; "note-0" shows ${resultRows} table rows in the DOM of up to 300 results; ${total} rows before searching)`,
  );

  // A folder of 5,000 files.
  env.service.generateLargeVault({ files: 5000, perFolder: 5000, root: "big" });
  await filesPage.locator(".fl3-search input").fill("");
  const enter = Date.now();
  await filesPage.evaluate(() => (location.hash = "#/files?path=big/note-0000.md"));
  await filesPage.waitForSelector('.fl3-row[data-fpath="big/note-0001.md"]');
  const firstRows = Date.now() - enter;
  const domTop = await filesPage.locator(".fl3-row").count();
  await filesPage.locator(".fl3-listwrap").evaluate((el) => (el.scrollTop = el.scrollHeight));
  await filesPage.waitForSelector('.fl3-row[data-fpath="big/note-4999.md"]');
  const domBottom = await filesPage.locator(".fl3-row").count();
  const allNodes = await filesPage.evaluate(() => document.querySelectorAll("*").length);
  console.log(
    `  5000-file folder: rows shown after ${firstRows} ms; table rows in the DOM ${domTop} at the top, ${domBottom} at the end ` +
      `(${allNodes} elements in the page)`,
  );
  await files.context.close();

  // Notes index: at most 250 notes read, six at a time.
  env.service.clearLog();
  const notesOpen = Date.now();
  const notes = await env.open({ route: "/notes", signedIn: true, context: { viewport: { width: 1440, height: 900 } } });
  await notes.page.waitForSelector('.nt3-root[data-indexing="false"]', { timeout: 300_000 });
  const notesMs = Date.now() - notesOpen;
  const reads = env.service.requests().filter((r) => r.path === FILE && r.method === "GET").length;
  const noteListings = env.service.requests().filter((r) => r.path === TREE).length;
  console.log(`  notes index: ${reads} note reads and ${noteListings} folder listings in ${notesMs} ms (cap: 250 notes, six reads at a time)`);
  await notes.context.close();
} finally {
  await env.close();
}
