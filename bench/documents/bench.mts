// Document viewer figures: time to the first drawn page and memory (JS heap and the browser's
// resident memory) for a 50- and a 300-page PDF; open-and-scroll of a 100,000-row CSV and a
// 5,000-row workbook with the most table rows ever built; and the JavaScript the page loads
// before its first view. Targets: the 300-page PDF's first page in under 1.5× the 50-page one's
// time, its memory under 2× the 50-page one's, and a few hundred rows at most while scrolling.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import * as XLSX from "@e965/xlsx";
import type { Page } from "playwright-core";
import { startAppEnv, type AppEnv } from "../../e2e/browser/harness";
import { findDocumentOpener, openViewerShell, requestDocument, waitForPhase, activeDoc } from "../../e2e/browser/documentsHarness";
import { buildOutlinedPdf, syntheticChapters } from "../../local-service/src/sample/outlinedPdf";
import { mainThreadTime } from "../mainThreadTime";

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

/**
 * The anchor: a bare page that opens the same PDF with the same pdf.js build (display layer and
 * worker from the installed package) and draws page 1 at the device pixel ratio; the time from
 * asking for the bytes to the drawn canvas, as the app's figure is taken. Both figures include
 * reading the bytes (the app's through its API, the anchor's from the page's own origin) and
 * starting the document's PDF worker, and both are taken with the library already loaded.
 * Returns a function that takes one measurement, and one that closes the page.
 */
async function minimalPdfPage(env: AppEnv, bytes: Uint8Array): Promise<{ measure(): Promise<number>; close(): Promise<void> }> {
  const { context, page } = await env.open({ route: "/", signedIn: false, context: { viewport: { width: 1440, height: 900 } } });
  const base = "http://pdf-anchor.localhost";
  const files: Record<string, { body: Buffer; type: string }> = {
    "/": { body: Buffer.from("<!doctype html><canvas id=c></canvas>"), type: "text/html" },
    "/pdf.mjs": { body: readFileSync("node_modules/pdfjs-dist/build/pdf.min.mjs"), type: "text/javascript" },
    "/pdf.worker.mjs": { body: readFileSync("node_modules/pdfjs-dist/build/pdf.worker.min.mjs"), type: "text/javascript" },
    "/doc.pdf": { body: Buffer.from(bytes), type: "application/pdf" },
  };
  await context.route(`${base}/**`, (route) => {
    const file = files[new URL(route.request().url()).pathname];
    return file ? route.fulfill({ body: file.body, contentType: file.type }) : route.fulfill({ status: 404 });
  });
  await page.goto(`${base}/`);
  const run = () =>
    page.evaluate(async () => {
      const lib = await import("/pdf.mjs" as string);
      lib.GlobalWorkerOptions.workerSrc = "/pdf.worker.mjs";
      const data = new Uint8Array(await (await fetch("/doc.pdf")).arrayBuffer());
      const doc = await lib.getDocument({ data }).promise;
      const first = await doc.getPage(1);
      const viewport = first.getViewport({ scale: 1 });
      const ratio = window.devicePixelRatio || 1;
      const canvas = document.getElementById("c") as HTMLCanvasElement;
      canvas.width = Math.floor(viewport.width * ratio);
      canvas.height = Math.floor(viewport.height * ratio);
      await first.render({ canvasContext: canvas.getContext("2d")!, viewport, transform: ratio !== 1 ? [ratio, 0, 0, ratio, 0, 0] : undefined }).promise;
      await doc.destroy();
    });
  // Library and worker loaded once first, as the app has them loaded.
  await run();
  return {
    async measure() {
      const started = Date.now();
      await run();
      return Date.now() - started;
    },
    close: () => context.close(),
  };
}

/** A small PDF opened and closed in the page, so the PDF library is loaded (as in the anchor's measured runs). */
async function loadPdfLibrary(page: Page): Promise<void> {
  await put(page, "bench/warm-up.pdf", await buildOutlinedPdf("Warm-up", syntheticChapters(2)));
  await requestDocument(page, "bench/warm-up.pdf");
  await page.waitForSelector(`${activeDoc} .viewer-pdf-page[data-page="1"][data-drawn]`, { timeout: 120_000, state: "attached" });
  await closeDocument(page);
}

async function closeDocument(page: Page): Promise<void> {
  await page.click(".viewer-tab-close");
  await page.waitForSelector(".viewer-pdf", { state: "detached", timeout: 30_000 });
}

interface ZoomFigures {
  longestMs: number;
  longestCpuMs: number;
  busyMs: number;
  shownMs: number;
  settledMs: number;
  pageBefore: number;
  pageAfter: number;
}

/**
 * Two quick clicks on "Zoom in" (100 ms apart) while page 150 is being read, traced: the longest
 * main-thread task and the main thread's CPU time until the view has settled (the read page drawn
 * at the new size, then two seconds with no task over 30 ms and no page drawn or text layer
 * added), the time until the read page shows drawn at the new size, and the page at the top
 * before and after.
 */
async function twoQuickZooms(page: Page): Promise<ZoomFigures> {
  await page.evaluate(async (sel) => {
    const host = document.querySelector(".viewer-host") as HTMLElement;
    const box = document.querySelector(`${sel} .viewer-pdf-page[data-page="150"]`) as HTMLElement;
    host.scrollTop += box.getBoundingClientRect().top - host.getBoundingClientRect().top;
  }, activeDoc);
  await page.waitForSelector(`${activeDoc} .viewer-pdf-page[data-page="150"][data-drawn]`, { timeout: 120_000, state: "attached" });
  await page.waitForTimeout(2000);
  const traced = await mainThreadTime<Omit<ZoomFigures, "longestMs" | "longestCpuMs" | "busyMs">>(
    page,
    `(async () => {
      const sel = ${JSON.stringify(activeDoc)};
      const host = document.querySelector(".viewer-host");
      const topPage = () => {
        const top = host.getBoundingClientRect().top;
        const box = [...document.querySelectorAll(sel + " .viewer-pdf-page")].find((b) => b.getBoundingClientRect().bottom > top + 1);
        return Number(box?.getAttribute("data-page") ?? 0);
      };
      const pageBefore = topPage();
      const widthBefore = document.querySelector(sel + ' .viewer-pdf-page[data-page="1"]').getBoundingClientRect().width;
      const zoomIn = [...document.querySelectorAll(".viewer .icon-btn")].find((b) => b.title === "Zoom in");
      const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
      performance.mark("step-start");
      const started = performance.now();
      zoomIn.click();
      await sleep(100);
      zoomIn.click();
      const shownAtNewSize = () => {
        const box = document.querySelector(sel + ' .viewer-pdf-page[data-page="' + pageBefore + '"]');
        return !!box && box.hasAttribute("data-drawn") && box.getBoundingClientRect().width > widthBefore * 1.15;
      };
      let shownMs = 0;
      let quietSince = 0;
      let seen = "";
      for (;;) {
        const asked = performance.now();
        await sleep(100);
        const now = performance.now();
        if (!shownMs && shownAtNewSize()) shownMs = now - started;
        const state = document.querySelectorAll(sel + " .textLayer").length + "/" + document.querySelectorAll(sel + " .viewer-pdf-page[data-drawn]").length;
        if (!shownMs || now - asked > 130 || state !== seen) quietSince = now;
        seen = state;
        if (now - quietSince >= 2000 || now - started > 120000) break;
      }
      performance.mark("step-end");
      return { shownMs, settledMs: quietSince - started, pageBefore, pageAfter: topPage() };
    })()`,
  );
  return { ...traced.value, longestMs: traced.longestMs, longestCpuMs: traced.longestCpuMs, busyMs: traced.cpuMs };
}

function median(values: number[]): number {
  const sorted = [...values].sort((x, y) => x - y);
  return sorted[Math.floor(sorted.length / 2)]!;
}

/**
 * Opens of the same file (each closed before the next), each paired with one run of the anchor
 * taken next to it; which of the two goes first alternates, so a load that rises or falls
 * during the pair weighs on both sides alike.
 */
const FIRST_PAGE_RUNS = 7;

interface PdfFigures {
  firstMs: number;
  heap: number;
  rss: number;
  canvases: number;
  anchorMs: number;
  pairRatio: number;
  runs: string;
  find?: { firstHitMs: number; doneMs: number; hits: number; runs: string };
  zoom?: ZoomFigures;
}

/** Two quick zooms on the 300-page PDF, alone (`run.sh zoom`). */
async function zoomRun(env: AppEnv, pages: number): Promise<ZoomFigures> {
  const { context, page } = await openViewerShell(env);
  await put(page, `bench/book-${pages}.pdf`, await buildOutlinedPdf(`Bench ${pages}`, syntheticChapters(pages)));
  await requestDocument(page, `bench/book-${pages}.pdf`);
  await page.waitForSelector(`${activeDoc} .viewer-pdf-page[data-page="1"][data-drawn]`, { timeout: 120_000, state: "attached" });
  await page.waitForFunction((n) => document.querySelectorAll(".viewer-pdf .textLayer").length === n, pages, { timeout: 300_000 });
  const zoom = await twoQuickZooms(page);
  await context.close();
  return zoom;
}

function printZoom(pages: number, zoom: ZoomFigures): void {
  console.log(
    `  PDF ${pages} pages, two quick zoom clicks while reading page ${zoom.pageBefore}: longest task ${zoom.longestMs.toFixed(0)} ms ` +
      `(${zoom.longestCpuMs.toFixed(0)} ms CPU; budget 100 ms), main-thread busy ${zoom.busyMs.toFixed(0)} ms in total, ` +
      `read page drawn at the new size after ${zoom.shownMs.toFixed(0)} ms, settled after ${zoom.settledMs.toFixed(0)} ms; page ${zoom.pageAfter} at the top afterwards`,
  );
}

async function pdfRun(env: AppEnv, pages: number): Promise<PdfFigures> {
  const bytes = await buildOutlinedPdf(`Bench ${pages}`, syntheticChapters(pages));
  const anchor = await minimalPdfPage(env, bytes);
  const { context, page } = await openViewerShell(env);
  await put(page, `bench/book-${pages}.pdf`, bytes);
  await findDocumentOpener(page);
  await loadPdfLibrary(page);
  const appRuns: number[] = [];
  const anchorRuns: number[] = [];
  const findRuns: Array<{ firstHitMs: number; doneMs: number; hits: number }> = [];
  /** Finds a phrase that occurs on page 150 only, right after the first page shows. */
  const findInApp = async () => {
    const findStarted = Date.now();
    await page.fill(".viewer-search-input", "of page 150:");
    await page.waitForSelector(".viewer-hit-row", { timeout: 120_000 });
    const firstHitMs = Date.now() - findStarted;
    await page.waitForSelector('.viewer-search[aria-busy="false"]', { timeout: 120_000 });
    findRuns.push({ firstHitMs, doneMs: Date.now() - findStarted, hits: await page.locator(".viewer-hit-row").count() });
    await page.fill(".viewer-search-input", "");
  };
  let open = false;
  const openInApp = async () => {
    // From asking for the document to its first page drawn and shown.
    const started = Date.now();
    await requestDocument(page, `bench/book-${pages}.pdf`);
    await page.waitForFunction(
      (sel) => !!document.querySelector(`${sel} .viewer-pdf-page[data-page="1"][data-drawn]`) && !!document.querySelector(".viewer-host.is-ready"),
      activeDoc,
      { timeout: 120_000, polling: 10 },
    );
    open = true;
    return Date.now() - started;
  };
  const close = async () => {
    if (open) await closeDocument(page);
    open = false;
  };
  for (let run = 0; run < FIRST_PAGE_RUNS; run++) {
    await close();
    await page.waitForTimeout(500);
    if (run % 2 === 0) {
      anchorRuns.push(await anchor.measure());
      await page.waitForTimeout(500);
      appRuns.push(await openInApp());
      if (pages >= 300) await findInApp();
    } else {
      // The app's work after its first page (outline, other pages, text layers) stops before the anchor runs.
      appRuns.push(await openInApp());
      if (pages >= 300) await findInApp();
      await close();
      await page.waitForTimeout(500);
      anchorRuns.push(await anchor.measure());
    }
  }
  if (!open) await openInApp();
  await anchor.close();
  const firstMs = median(appRuns);
  const anchorMs = median(anchorRuns);
  const pairRatio = median(appRuns.map((ms, i) => ms / anchorRuns[i]!));
  let find: { firstHitMs: number; doneMs: number; hits: number; runs: string } | undefined;
  if (findRuns.length > 0) {
    find = {
      firstHitMs: median(findRuns.map((r) => r.firstHitMs)),
      doneMs: median(findRuns.map((r) => r.doneMs)),
      hits: findRuns[findRuns.length - 1]!.hits,
      runs: findRuns.map((r) => r.doneMs).join(", "),
    };
  }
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
  const zoom = pages >= 300 ? await twoQuickZooms(page) : undefined;
  await context.close();
  return { firstMs, heap, rss, canvases, anchorMs, pairRatio, runs: `app ${appRuns.join(", ")} ms; anchor ${anchorRuns.join(", ")} ms`, find, zoom };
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

/** `run.sh pdf` takes only the PDF figures; `run.sh zoom` only the zoom figures. */
const pdfOnly = process.argv.slice(2).includes("pdf");
const zoomOnly = process.argv.slice(2).includes("zoom");
const env = await startAppEnv();
try {
  console.log(`documents: viewer in Chromium (load average ${loadavg()[0]!.toFixed(1)} on ${cpus().length} cores)`);
  if (zoomOnly) printZoom(300, await zoomRun(env, 300));
  else await allFigures();
} finally {
  await env.close();
}

async function allFigures(): Promise<void> {
  if (!pdfOnly) console.log(`  JavaScript loaded before the first view: ${(await firstBundleKb(env)).toFixed(0)} KB uncompressed (budget 500 KB)`);
  const small = await pdfRun(env, 50);
  const large = await pdfRun(env, 300);
  for (const [pages, r] of [[50, small], [300, large]] as const) {
    console.log(
      `  PDF ${String(pages).padStart(3)} pages: first page ${r.firstMs} ms, JS heap ${r.heap.toFixed(1)} MB, ` +
        `browser RSS ${r.rss.toFixed(0)} MB, canvases alive after scrolling ${r.canvases}`,
    );
  }
  console.log(
    `  PDF 300 pages (${large.find ? "330-entry outline" : ""}): first page ${large.pairRatio.toFixed(2)}× a minimal pdf.js page opening the same file ` +
      `(median of ${FIRST_PAGE_RUNS} side-by-side pairs, order alternating; target ≤ 1.3×); ` +
      `medians ${large.firstMs} ms against ${large.anchorMs} ms = ${(large.firstMs / large.anchorMs).toFixed(2)}×`,
  );
  console.log(`    runs: ${large.runs}`);
  if (large.find) {
    console.log(
      `  PDF 300 pages, find a phrase on page 150 right after the first page shows: first hits shown after ${large.find.firstHitMs} ms, ` +
        `search done after ${large.find.doneMs} ms = ${(large.find.doneMs / 2000).toFixed(2)}× the 2 s budget ` +
        `(${large.find.hits} hits; medians of ${FIRST_PAGE_RUNS} opens, each done after ${large.find.runs} ms)`,
    );
  }
  if (large.zoom) printZoom(300, large.zoom);
  console.log(
    `  300 vs 50 pages: first page ${(large.firstMs / small.firstMs).toFixed(2)}× (target < 1.5×), ` +
      `JS heap ${(large.heap / small.heap).toFixed(2)}× and RSS ${(large.rss / small.rss).toFixed(2)}× (target < 2×)`,
  );
  if (!pdfOnly) {
    const csvText = ["id,name,team,amount", ...Array.from({ length: 100_000 }, (_, i) => `${i},Person ${i},Team ${i % 7},${(i * 37) % 1000}`)].join("\n");
    const csv = await tableRun(env, "bench/rows.csv", new TextEncoder().encode(csvText));
    console.log(`  CSV 100,000 rows: open ${csv.openMs} ms, most rows built while scrolling ${csv.most}`);
    const sheetRows = [["id", "name", "team", "amount", "date"], ...Array.from({ length: 5000 }, (_, i) => [i, `Person ${i}`, `Team ${i % 7}`, (i * 37) % 1000, 46000 + i])];
    const book = XLSX.utils.book_new();
    XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet(sheetRows), "Rows");
    const xlsx = new Uint8Array(XLSX.write(book, { type: "buffer", bookType: "xlsx" }) as Buffer);
    const sheet = await tableRun(env, "bench/rows.xlsx", xlsx);
    console.log(`  Workbook 5,000 rows: open ${sheet.openMs} ms, most rows built while scrolling ${sheet.most}`);
  }
}
