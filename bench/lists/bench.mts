// A list of 5,000 rows and six typed columns: the main-thread time of opening it, sorting a
// number column, filtering and one cell edit through to its save, plus the rows in the page.
// Each step is timed inside the page from the action to the next drawn frame; "long tasks"
// adds up the main-thread tasks over 50 ms during the step.
import { mkdirSync, writeFileSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import { join } from "node:path";
import { startAppEnv } from "../../e2e/browser/harness";
import { tracedRouteOpen } from "../mainThreadTime";

const ROWS = 5000;
const env = await startAppEnv();

function bigList(): string {
  const rows = Array.from(
    { length: ROWS },
    (_, i) => `| Item ${i} with a few words | ${(i * 7919) % 1000} | ${((i * 31) % 500) + 0.25} | 2026-${String((i % 12) + 1).padStart(2, "0")}-15 | ${i % 3 === 0} | https://example.com/${i} |`,
  );
  return [
    "---",
    "list: Big",
    "columns:",
    "  - {name: Name, type: text}",
    "  - {name: Qty, type: number}",
    "  - {name: Cost, type: money}",
    "  - {name: Due, type: date}",
    "  - {name: Done, type: checkbox}",
    "  - {name: Link, type: url}",
    "---",
    "| Name | Qty | Cost | Due | Done | Link |",
    "| --- | --- | --- | --- | --- | --- |",
    ...rows,
    "",
  ].join("\n");
}

try {
  mkdirSync(join(env.service.vaultDir, "lists"), { recursive: true });
  writeFileSync(join(env.service.vaultDir, "lists", "big.md"), bigList());
  console.log(`lists: a ${ROWS.toLocaleString("en-US")}-row list (Chromium; load average ${loadavg()[0]!.toFixed(1)} on ${cpus().length} cores)`);

  const { page, context } = await env.open({ route: "/lists", signedIn: true, context: { viewport: { width: 1440, height: 900 } } });
  await page.waitForSelector(".ls3-library");
  await page.evaluate(() => {
    const w = window as unknown as { longTasks: number };
    w.longTasks = 0;
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) w.longTasks += entry.duration;
    }).observe({ type: "longtask", buffered: false });
  });

  /** Runs `action` in the page and waits until `done` holds and a frame is drawn; the elapsed and long-task times. */
  async function step(name: string, action: string, done: string, budgetMs?: number) {
    const result = await page.evaluate(
      async ({ action, done }) => {
        const w = window as unknown as { longTasks: number };
        const before = w.longTasks;
        const started = performance.now();
        new Function(action)();
        const ready = new Function(`return (${done})`) as () => boolean;
        while (!ready()) await new Promise((resolve) => requestAnimationFrame(resolve));
        await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
        return { ms: performance.now() - started, long: w.longTasks - before };
      },
      { action, done },
    );
    const rows = await page.locator("tbody tr.ls3-row").count();
    const ratio = budgetMs ? ` = ${(result.ms / budgetMs).toFixed(2)}× the ${budgetMs} ms budget` : "";
    console.log(`  ${name}: ${result.ms.toFixed(1)} ms to the drawn frame${ratio}, ${result.long.toFixed(0)} ms in long tasks; ${rows} rows in the page`);
  }

  await step("an idle frame, for comparison", ``, `true`);
  await step("open", `location.hash = "#/lists?id=big"`, `!!document.querySelector('[data-cell="0:0"]')`, 300);
  await step(
    "sort by Qty",
    `[...document.querySelectorAll(".ls3-headname")].find((b) => b.textContent.startsWith("Qty")).click()`,
    `!!document.querySelector(".ls3-chev")`,
  );
  await step(
    "sort by Qty, descending",
    `[...document.querySelectorAll(".ls3-headname")].find((b) => b.textContent.startsWith("Qty")).click()`,
    `!!document.querySelector(".ls3-chev.is-desc")`,
  );
  await step(
    "filter",
    `const input = document.querySelector('input[placeholder="Filter rows…"]'); input.value = "words"; input.dispatchEvent(new Event("input", { bubbles: true }))`,
    `true`,
  );
  await step(
    "one cell edit",
    `const cell = document.querySelector('[data-cell="0:1"]'); cell.focus(); cell.value = "4242"; cell.dispatchEvent(new Event("input", { bubbles: true })); cell.blur()`,
    `document.querySelector('[data-cell="0:1"]').value === "4242"`,
  );
  const saveStarted = Date.now();
  await page.locator(".w3-save", { hasText: "Saved" }).waitFor({ timeout: 30_000 });
  const saved = await page.evaluate(() => (window as unknown as { longTasks: number }).longTasks);
  console.log(`  save: written ${Date.now() - saveStarted} ms after the edit (600 ms of it is the quiet period); ${saved.toFixed(0)} ms in long tasks since the page opened`);
  await context.close();

  // The same open in a fresh page, traced: the main thread's own CPU time, which a loaded machine does not stretch.
  const fresh = await env.open({ route: "/lists", signedIn: true, context: { viewport: { width: 1440, height: 900 } } });
  await fresh.page.waitForSelector(".ls3-library");
  console.log(await tracedRouteOpen(fresh.page, "/lists?id=big", '[data-cell="0:0"]', 300));
  await fresh.context.close();
} finally {
  await env.close();
}
