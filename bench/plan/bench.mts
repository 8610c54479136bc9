// The Plan over generated data: a month of planner pages (31 days of 40 items) shown one
// day after another in the Planner, with the main-thread time of ticking an item; and the
// Board over 2,000 next steps in 10 projects: the main-thread time of switching to it and
// the number of cards in the page.
import { mkdirSync, writeFileSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import { join } from "node:path";
import { startAppEnv } from "../../e2e/browser/harness";
import { tracedRouteOpen } from "../mainThreadTime";

const DAYS = 31;
const ITEMS_PER_DAY = 40;
const PROJECTS = 10;
const STEPS = 2000;

const env = await startAppEnv();
const median = (values: number[]) => [...values].sort((a, b) => a - b)[values.length >> 1]!;
const worst = (values: number[]) => Math.max(...values);

/** Dates of the month that starts today (UTC), as the Plan names planner pages. */
function monthDates(): string[] {
  const start = new Date(`${new Date().toISOString().slice(0, 10)}T00:00:00Z`);
  return Array.from({ length: DAYS }, (_, i) => new Date(start.getTime() + i * 86_400_000).toISOString().slice(0, 10));
}

try {
  const vault = env.service.vaultDir;
  const dates = monthDates();
  mkdirSync(join(vault, "planner"), { recursive: true });
  for (const date of dates) {
    const lines = Array.from({ length: ITEMS_PER_DAY }, (_, i) => `- [${i % 3 === 0 ? "x" : " "}] ${date} task ${i} with a few words  (projects/p${i % PROJECTS}/tasks.md)`);
    writeFileSync(join(vault, "planner", `${date}.md`), `# Plan — ${date}\n\n${lines.join("\n")}\n`);
  }
  for (let p = 0; p < PROJECTS; p++) {
    mkdirSync(join(vault, "projects", `p${p}`), { recursive: true });
    const lines = Array.from({ length: STEPS / PROJECTS }, (_, i) => `- [${i % 4 === 0 ? "x" : " "}] Step ${i} of project ${p}`);
    writeFileSync(join(vault, "projects", `p${p}`, "tasks.md"), `# Tasks\n\n${lines.join("\n")}\n`);
  }
  console.log(`plan: a planner month and a 2,000-item board (Chromium; load average ${loadavg()[0]!.toFixed(1)} on ${cpus().length} cores)`);

  // Opening the Plan from another view: the route change, the read of the next steps and the
  // List mode (the default) drawn, timed inside the page to the next frame.
  const { page, context } = await env.open({ route: "/home", signedIn: true, context: { viewport: { width: 1440, height: 900 } } });
  await page.waitForSelector(".zu-noscroll");
  const openMs = await page.evaluate(async () => {
    const started = performance.now();
    location.hash = "#/plan";
    while (!document.querySelector(".pl3-step")) await new Promise((resolve) => requestAnimationFrame(resolve));
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    return performance.now() - started;
  });
  const stepsShown = await page.locator(".pl3-step").count();
  console.log(
    `  open: the list of ${STEPS} next steps read and drawn in ${openMs.toFixed(1)} ms = ${(openMs / 300).toFixed(2)}× the 300 ms budget; ` +
      `${stepsShown} rows of next steps in the page (the list draws the rows near its view)`,
  );

  // The board: the click, the render it causes and the next frame, timed inside the page.
  const boardMs = await page.evaluate(async () => {
    const tab = [...document.querySelectorAll<HTMLButtonElement>('[role="tab"]')].find((b) => b.textContent?.includes("Board"))!;
    const started = performance.now();
    tab.click();
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    return performance.now() - started;
  });
  const cards = await page.locator(".pl3-card").count();
  const columns = await page.locator(".pl3-col").count();
  console.log(
    `  board: switched and drawn in ${boardMs.toFixed(1)} ms of main thread = ${(boardMs / 300).toFixed(2)}× the 300 ms budget; ` +
      `${cards} cards of ${STEPS} in the page in ${columns} columns (the columns draw the cards near their view)`,
  );
  const listMs = await page.evaluate(async () => {
    const tab = [...document.querySelectorAll<HTMLButtonElement>('[role="tab"]')].find((b) => b.textContent?.includes("List"))!;
    const started = performance.now();
    tab.click();
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    return performance.now() - started;
  });
  console.log(`  back to the list: switched and drawn in ${listMs.toFixed(1)} ms = ${(listMs / 300).toFixed(2)}× the 300 ms budget; ${await page.locator(".pl3-step").count()} rows in the page`);

  // A month of planner days, one after another through the date field.
  await page.getByRole("tab", { name: "Planner" }).click();
  await page.waitForSelector(".pl3-dayrow");
  const dayMs: number[] = [];
  for (const date of dates) {
    const started = Date.now();
    await page.locator(".pl3-day input[type=date]").fill(date);
    await page.locator(".pl3-dayrow", { hasText: `${date} task ${ITEMS_PER_DAY - 1} ` }).waitFor();
    dayMs.push(Date.now() - started);
  }
  console.log(`  planner month: ${DAYS} days of ${ITEMS_PER_DAY} items, each read and drawn in median ${median(dayMs)} ms, worst ${worst(dayMs)} ms (wall clock)`);

  const tickMs: number[] = [];
  for (let i = 0; i < 10; i++) {
    tickMs.push(
      await page.evaluate(async (index) => {
        const check = document.querySelectorAll<HTMLButtonElement>(".pl3-dayrow .w3-check")[index]!;
        const started = performance.now();
        check.click();
        await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
        return performance.now() - started;
      }, i * 3 + 1),
    );
  }
  const idleMs: number[] = [];
  for (let i = 0; i < 10; i++) {
    idleMs.push(
      await page.evaluate(async () => {
        const started = performance.now();
        await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
        return performance.now() - started;
      }),
    );
  }
  console.log(
    `  planner tick: median ${median(tickMs).toFixed(1)} ms, worst ${worst(tickMs).toFixed(1)} ms to the next frame ` +
      `(an idle frame takes median ${median(idleMs).toFixed(1)} ms here; target: the tick adds under 16 ms)`,
  );
  await context.close();

  // The same open in a fresh page, traced: the main thread's own CPU time, which a loaded machine does not stretch.
  const fresh = await env.open({ route: "/home", signedIn: true, context: { viewport: { width: 1440, height: 900 } } });
  await fresh.page.waitForSelector(".zu-noscroll");
  console.log(await tracedRouteOpen(fresh.page, "/plan", ".pl3-step", 300));
  await fresh.context.close();
} finally {
  await env.close();
}
