// The renderer main thread's own CPU time over one step in a Chromium page, from a performance
// trace: the thread time of its top-level tasks between two marks the step sets. On a loaded
// machine a step's wall time mostly measures the wait for a core; this is what the step costs.
import type { Page } from "playwright-core";

interface TraceEvent {
  name: string;
  ph: string;
  pid: number;
  tid: number;
  ts: number;
  dur?: number;
  tdur?: number;
  args?: { name?: string };
}

/**
 * Runs `script` (an expression the page awaits, which sets the marks "step-start" and "step-end"
 * through `performance.mark`) while tracing; its value, the main thread's CPU time between the
 * marks, and its longest task there (wall time, and that task's CPU time).
 */
export async function mainThreadTime<T>(page: Page, script: string): Promise<{ value: T; cpuMs: number; longestMs: number; longestCpuMs: number }> {
  const cdp = await page.context().newCDPSession(page);
  const events: TraceEvent[] = [];
  let finished: () => void = () => undefined;
  const complete = new Promise<void>((resolve) => (finished = resolve));
  cdp.on("event", ({ method, params }) => {
    if (method === "Tracing.dataCollected") events.push(...(params as { value: TraceEvent[] }).value);
    else if (method === "Tracing.tracingComplete") finished();
  });
  await cdp.send("Tracing.start", {
    categories: "toplevel,devtools.timeline,disabled-by-default-devtools.timeline,blink.user_timing",
    transferMode: "ReportEvents",
  });
  const value = (await page.evaluate(script)) as T;
  await cdp.send("Tracing.end");
  await complete;
  await cdp.detach();
  const main = events.find((e) => e.name === "thread_name" && e.args?.name === "CrRendererMain");
  const onMain = events.filter((e) => main && e.pid === main.pid && e.tid === main.tid);
  const start = onMain.find((e) => e.name === "step-start")?.ts;
  const end = onMain.find((e) => e.name === "step-end")?.ts;
  if (start === undefined || end === undefined) throw new Error("the step set no marks on the main thread");
  const tasks = onMain.filter((e) => e.name === "RunTask" && e.ph === "X" && e.ts >= start && e.ts <= end);
  const cpuUs = tasks.reduce((sum, e) => sum + (e.tdur ?? 0), 0);
  const longest = tasks.reduce<TraceEvent | undefined>((most, e) => ((e.dur ?? 0) > (most?.dur ?? -1) ? e : most), undefined);
  return { value, cpuMs: cpuUs / 1000, longestMs: (longest?.dur ?? 0) / 1000, longestCpuMs: (longest?.tdur ?? 0) / 1000 };
}

/**
 * Opens `route` in the page through its hash and waits for `drawnSelector` and the frame after
 * it, traced; the line to print, with the main thread's CPU time against `budgetMs`.
 */
export async function tracedRouteOpen(page: Page, route: string, drawnSelector: string, budgetMs: number): Promise<string> {
  const traced = await mainThreadTime<number>(
    page,
    `(async () => {
      performance.mark("step-start");
      const started = performance.now();
      location.hash = ${JSON.stringify(`#${route}`)};
      while (!document.querySelector(${JSON.stringify(drawnSelector)})) await new Promise((resolve) => requestAnimationFrame(resolve));
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      performance.mark("step-end");
      return performance.now() - started;
    })()`,
  );
  return (
    `  open, traced in a fresh page: ${traced.cpuMs.toFixed(1)} ms of main-thread CPU = ${(traced.cpuMs / budgetMs).toFixed(2)}× the ${budgetMs} ms budget ` +
    `(${traced.value.toFixed(1)} ms to the drawn frame while traced)`
  );
}
