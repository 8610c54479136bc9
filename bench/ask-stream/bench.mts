// Streams long answers through the Ask view, in small deltas arriving over time, and reports the
// page's main-thread time and its longest animation frame (frames count as long over 50 ms, as
// the browser reports them). The mixed answers (paragraphs, lists, highlighted code) double in
// size so that the growth of the cost shows; then one long code block, list and table each,
// whose unfinished block is what a renderer may re-render at every frame. Answers up to 400 KB
// of each shape are streamed and finished; the longest main-thread task from the question to the
// answer's whole render being shown is printed against the 100 ms budget.
import { cpus, loadavg } from "node:os";
import { askQuestion, openAsk, startAskEnv } from "../../e2e/browser/askHarness";
import { answerText, codeOf, deltasOf, fakeChatStream, listOf, tableOf } from "./answers";

interface Run {
  label: string;
  text: string;
  deltas: number;
}

const longCode = codeOf(100_000);
const longList = listOf(2000);
const longTable = tableOf(2000);
const kb = (text: string) => `${(text.length / 1000).toFixed(0)} KB`;

const allRuns: Run[] = [
  { label: " 25 KB mixed", text: answerText(25_000), deltas: 500 },
  { label: " 50 KB mixed", text: answerText(50_000), deltas: 1000 },
  { label: "100 KB mixed", text: answerText(100_000), deltas: 2000 },
  { label: `${(longCode.length / 1000).toFixed(0)} KB one code block`, text: longCode, deltas: 2000 },
  { label: `${(longList.length / 1000).toFixed(0)} KB one list of 2,000 items`, text: longList, deltas: 2000 },
  { label: `${(longTable.length / 1000).toFixed(0)} KB one table of 2,000 rows`, text: longTable, deltas: 2000 },
  { label: "400 KB mixed", text: answerText(400_000), deltas: 2000 },
  { label: `${kb(codeOf(400_000))} one code block`, text: codeOf(400_000), deltas: 2000 },
  { label: `${kb(listOf(7000))} one list of 7,000 items`, text: listOf(7000), deltas: 2000 },
  { label: `${kb(tableOf(11000))} one table of 11,000 rows`, text: tableOf(11000), deltas: 2000 },
];

// ASK_RUNS="table,code" runs only the shapes whose label holds one of the words.
const only = (process.env.ASK_RUNS ?? "").split(",").filter((w) => w !== "");
const runs = only.length === 0 ? allRuns : allRuns.filter((r) => only.some((w) => r.label.includes(w)));

const env = await startAskEnv();
try {
  console.log(
    `ask-stream: answer streamed through the Ask view (Chromium, one run per size; ` +
      `load average ${loadavg()[0]!.toFixed(1)} on ${cpus().length} cores)`,
  );
  for (const run of runs) {
    const deltas = deltasOf(run.text, run.deltas);
    const { context, page } = await openAsk(env, async (p) => {
      await fakeChatStream(p, deltas);
      await p.addInitScript(() => {
        const w = window as unknown as { __frames: number[]; __tasks: Array<[number, number]> };
        w.__frames = [];
        w.__tasks = [];
        new PerformanceObserver((list) => {
          for (const e of list.getEntries()) w.__frames.push(e.duration);
        }).observe({ type: "long-animation-frame", buffered: false });
        new PerformanceObserver((list) => {
          for (const e of list.getEntries()) w.__tasks.push([e.startTime, e.duration]);
        }).observe({ type: "longtask", buffered: false });
      });
    });
    // Measure the streaming alone: the Markdown pipeline (loaded on first use) is in by now.
    await page.waitForLoadState("networkidle");
    const cdp = await context.newCDPSession(page);
    await cdp.send("Performance.enable");
    const taskTime = async () => {
      const { metrics } = await cdp.send("Performance.getMetrics");
      return metrics.find((m) => m.name === "TaskDuration")!.value * 1000;
    };
    await page.evaluate(() => {
      const w = window as unknown as { __frames: number[]; __tasks: Array<[number, number]> };
      w.__frames = [];
      w.__tasks = [];
    });
    // Waits by a slow poll: a selector wait queried on every frame would add its own work to
    // the page's frames. The poll stamps the page time the condition was first seen.
    const waitFor = (selector: string) =>
      page.waitForFunction(
        (sel) => {
          const w = window as unknown as { __seen?: Record<string, number> };
          if (!document.querySelector(sel)) return false;
          (w.__seen ??= {})[sel] ??= performance.now();
          return true;
        },
        selector,
        { polling: 100, timeout: 300_000 },
      );
    const before = await taskTime();
    const started = Date.now();
    await askQuestion(page, "Explain the export pipeline in detail");
    await waitFor(".ask-foot");
    const wall = Date.now() - started;
    // The whole render of the finished answer is shown.
    await waitFor(".ask-turn--assistant .ask-md[data-settled]");
    const settled = Date.now() - started;
    await page.waitForTimeout(300);
    const total = (await taskTime()) - before;
    const frames = await page.evaluate(() => (window as unknown as { __frames: number[] }).__frames);
    const { timed, streamEnd } = await page.evaluate(() => {
      const w = window as unknown as { __tasks: Array<[number, number]>; __seen: Record<string, number> };
      return { timed: w.__tasks, streamEnd: w.__seen[".ask-foot"]! };
    });
    const tasks = timed.map(([, d]) => d);
    const longest = frames.length ? Math.max(...frames) : 0;
    const longestTask = tasks.length ? Math.max(...tasks) : 0;
    // Tasks that started before the stream was seen ending, and those after (the finish).
    const streamingTask = Math.max(0, ...timed.filter(([at]) => at < streamEnd).map(([, d]) => d));
    const finishTask = Math.max(0, ...timed.filter(([at]) => at >= streamEnd).map(([, d]) => d));
    const shown = await page.locator(".ask-turn--assistant .ask-md").textContent();
    console.log(
      `  ${run.label} in ${String(deltas.length).padStart(4)} deltas: ` +
        `main-thread ${total.toFixed(0)} ms, longest frame ${frames.length ? `${longest.toFixed(0)} ms` : "under 50 ms"} ` +
        `(${frames.length} frames over 50 ms), longest task ${tasks.length ? `${longestTask.toFixed(0)} ms` : "under 50 ms"} ` +
        `= ${(longestTask / 100).toFixed(2)}× the 100 ms budget (${tasks.filter((t) => t > 100).length} tasks over it; ` +
        `longest while streaming ${streamingTask.toFixed(0)} ms, while finishing ${finishTask.toFixed(0)} ms), ` +
        `stream ${wall} ms, whole render shown at ${settled} ms, ${shown?.length ?? 0} characters shown`,
    );
    // When the tasks over the budget ran (negative while streaming), to tell a slow start from a steady cost.
    const over = timed.filter(([, d]) => d > 100);
    if (over.length > 0) console.log(`    over 100 ms, at ms after the stream ended: ${over.map(([at, d]) => `${(at - streamEnd).toFixed(0)} (${d.toFixed(0)} ms)`).join(", ")}`);
    await context.close();
  }
} finally {
  await env.close();
}
