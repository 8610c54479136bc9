// Document viewer figures: time to the first drawn page and memory (JS heap and the browser's
// resident memory) for a 50- and a 300-page PDF; open-and-scroll of a 100,000-row CSV and a
// 5,000-row workbook with the most table rows ever built; and the JavaScript the page loads
// before its first view. Targets: the 300-page PDF's first page in under 1.5× the 50-page one's
// time, its memory under 2× the 50-page one's, and a few hundred rows at most while scrolling.
import { execFileSync } from "node:child_process";
import { cpus, loadavg } from "node:os";
import * as XLSX from "@e965/xlsx";
import type { Page } from "playwright-core";
import { startAppEnv, type AppEnv } from "../../e2e/browser/harness";
import { openViewerShell, requestDocument, waitForPhase, activeDoc } from "../../e2e/browser/documentsHarness";
import { buildOutlinedPdf, syntheticChapters } from "../../local-service/src/sample/outlinedPdf";

/** Resident memory of every process started under this one (the browser and its helpers), in MB. */
function childRssMb(): number {
  const table = execFileSync("ps", ["-eo", "pid=,ppid=,rss="], { encoding: "utf8" })
    .trim()
    .split("\n")
    .map((line) => line.trim().split(/\s+/).map(Number) as [number, number, number]);
  const mine = new Set([process.pid]);
  let grew = true;
  while (grew) {
    grew = false;
    for (const [pid, ppid] of table) if (mine.has(ppid) && !mine.has(pid)) (mine.add(pid), (grew = true));
  }
  mine.delete(process.pid);
  return table.filter(([pid]) => mine.has(pid)).reduce((sum, [, , rss]) => sum + rss, 0) / 1024;
}

async function put(page: Page, path: string, bytes: Uint8Array): Promise<void> {
  await page.evaluate(
    async ([p, base64]) => {
      const body = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const res = await fetch(`/api/mobile/vault/file?path=${encodeURIComponent(p)}`, { method: "PUT", credentials: "include", body });
      if (!res.ok) throw new Error(`upload failed: ${res.status}`);
    },
    [path, Buffer.from(bytes).toString("base64")] as const,
  );
}

async function jsHeapMb(page: Page): Promise<number> {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("HeapProfiler.collectGarbage");
  const { usedSize } = await cdp.send("Runtime.getHeapUsage");
  return usedSize / 1024 / 1024;
}

/**
 * Scrolls a table's viewport to the bottom in 300 steps (each at least a screen), waiting two
 * frames after each; returns the most table rows seen at once.
 */
async function scrollThrough(page: Page, scroller: string): Promise<number> {
  return page.evaluate(async (sel) => {
    const el = document.querySelector(sel) as HTMLElement;
    let most = 0;
    const step = Math.max(el.clientHeight, Math.ceil(el.scrollHeight / 300));
    for (let top = 0; top <= el.scrollHeight; top += step) {
      el.scrollTop = top;
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      most = Math.max(most, document.querySelectorAll(".viewer-host tbody tr:not(.viewer-grid-spacer)").length);
    }
    return most;
  }, scroller);
}

async function pdfRun(env: AppEnv, pages: number): Promise<{ firstMs: number; heap: number; rss: number; canvases: number }> {
  const bytes = await buildOutlinedPdf(`Bench ${pages}`, syntheticChapters(pages));
  const { context, page } = await openViewerShell(env);
  await put(page, `bench/book-${pages}.pdf`, bytes);
  await page.waitForTimeout(500);
  const started = Date.now();
  await requestDocument(page, `bench/book-${pages}.pdf`);
  await page.waitForFunction(
    (sel) => {
      const canvas = document.querySelector(`${sel} .viewer-pdf-page[data-page="1"] canvas`);
      return !!canvas && !!document.querySelector(".viewer-host.is-ready");
    },
    activeDoc,
    { timeout: 120_000, polling: 10 },
  );
  const firstMs = Date.now() - started;
  await page.waitForFunction((n) => document.querySelectorAll(".viewer-pdf .textLayer").length === n, pages, { timeout: 300_000 });
  await page.evaluate(async () => {
    const host = document.querySelector(".viewer-host") as HTMLElement;
    for (let top = 0; top <= host.scrollHeight; top += host.clientHeight * 2) {
      host.scrollTop = top;
      await new Promise((r) => setTimeout(r, 30));
    }
  });
  await page.waitForTimeout(1000);
  const canvases = await page.locator(".viewer-pdf canvas").count();
  const heap = await jsHeapMb(page);
  const rss = childRssMb();
  await context.close();
  return { firstMs, heap, rss, canvases };
}

async function tableRun(env: AppEnv, path: string, bytes: Uint8Array): Promise<{ openMs: number; most: number }> {
  const { context, page } = await openViewerShell(env);
  await put(page, path, bytes);
  const started = Date.now();
  await requestDocument(page, path);
  await waitForPhase(page, "ready");
  const openMs = Date.now() - started;
  const most = await scrollThrough(page, ".viewer-grid-viewport");
  await context.close();
  return { openMs, most };
}

async function firstBundleKb(env: AppEnv): Promise<number> {
  const { context, page } = await openViewerShell(env);
  await page.waitForLoadState("networkidle");
  const bytes = await page.evaluate(() =>
    performance.getEntriesByType("resource")
      .filter((e) => /\.m?js$/.test(new URL(e.name).pathname) && !e.name.includes("/assets/pdf") && !/worker/.test(e.name))
      .reduce((sum, e) => sum + (e as PerformanceResourceTiming).decodedBodySize, 0),
  );
  await context.close();
  return bytes / 1024;
}

const env = await startAppEnv();
try {
  console.log(`documents: viewer in Chromium (load average ${loadavg()[0]!.toFixed(1)} on ${cpus().length} cores)`);
  console.log(`  JavaScript loaded before the first view: ${(await firstBundleKb(env)).toFixed(0)} KB uncompressed (budget 500 KB)`);
  // The PDF library's code and worker load once per browser; a first small document pays for that.
  await pdfRun(env, 2);
  const small = await pdfRun(env, 50);
  const large = await pdfRun(env, 300);
  for (const [pages, r] of [[50, small], [300, large]] as const) {
    console.log(
      `  PDF ${String(pages).padStart(3)} pages: first page ${r.firstMs} ms, JS heap ${r.heap.toFixed(1)} MB, ` +
        `browser RSS ${r.rss.toFixed(0)} MB, canvases alive after scrolling ${r.canvases}`,
    );
  }
  console.log(
    `  300 vs 50 pages: first page ${(large.firstMs / small.firstMs).toFixed(2)}× (target < 1.5×), ` +
      `JS heap ${(large.heap / small.heap).toFixed(2)}× and RSS ${(large.rss / small.rss).toFixed(2)}× (target < 2×)`,
  );
  const csvText = ["id,name,team,amount", ...Array.from({ length: 100_000 }, (_, i) => `${i},Person ${i},Team ${i % 7},${(i * 37) % 1000}`)].join("\n");
  const csv = await tableRun(env, "bench/rows.csv", new TextEncoder().encode(csvText));
  console.log(`  CSV 100,000 rows: open ${csv.openMs} ms, most rows built while scrolling ${csv.most}`);
  const sheetRows = [["id", "name", "team", "amount", "date"], ...Array.from({ length: 5000 }, (_, i) => [i, `Person ${i}`, `Team ${i % 7}`, (i * 37) % 1000, 46000 + i])];
  const book = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet(sheetRows), "Rows");
  const xlsx = new Uint8Array(XLSX.write(book, { type: "buffer", bookType: "xlsx" }) as Buffer);
  const sheet = await tableRun(env, "bench/rows.xlsx", xlsx);
  console.log(`  Workbook 5,000 rows: open ${sheet.openMs} ms, most rows built while scrolling ${sheet.most}`);
} finally {
  await env.close();
}
