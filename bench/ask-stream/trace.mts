// Streams one answer of the Ask benchmark (code, list, table, mixed, mixed25, mixed100, code100,
// table2k) through the Ask view under a Chromium trace and a CPU profile, and prints each
// main-thread task over 60 ms: when it ran, what the browser spent it on (self time per trace
// event) and the page's functions that ran longest in it (inclusive samples). The raw trace and
// profile are kept in $ASK_TRACE_DIR (default /tmp) for a closer look.
import { mkdirSync, writeFileSync } from "node:fs";
import { loadavg } from "node:os";
import { join } from "node:path";
import { askQuestion, openAsk, startAskEnv } from "../../e2e/browser/askHarness";
import { answerText, codeOf, deltasOf, fakeChatStream, listOf, tableOf } from "./answers";

const shapes: Record<string, () => string> = {
  mixed: () => answerText(400_000),
  mixed25: () => answerText(25_000),
  mixed100: () => answerText(100_000),
  code: () => codeOf(400_000),
  code100: () => codeOf(100_000),
  list: () => listOf(7000),
  table: () => tableOf(11000),
  table2k: () => tableOf(2000),
};
const shape = process.argv[2] ?? "code";
if (!shapes[shape]) throw new Error(`no answer "${shape}"; one of ${Object.keys(shapes).join(", ")}`);
const text = shapes[shape]!();
const deltas = deltasOf(text, 2000);
const outDir = process.env.ASK_TRACE_DIR ?? "/tmp";

/** What is read of a CPU profile (Profiler.stop). */
interface CpuProfile {
  nodes: Array<{ id: number; children?: number[]; callFrame: { functionName: string; url: string; lineNumber: number } }>;
  startTime: number;
  samples?: number[];
  timeDeltas?: number[];
}

interface TraceEvent {
  name: string;
  ph: string;
  ts: number;
  dur?: number;
  pid: number;
  tid: number;
  args?: { name?: string };
}

const env = await startAskEnv();
try {
  const { context, page } = await openAsk(env, (p) => fakeChatStream(p, deltas));
  await page.waitForLoadState("networkidle");
  const cdp = await context.newCDPSession(page);
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
  await cdp.send("Profiler.start");
  await cdp.send("Tracing.start", {
    transferMode: "ReturnAsStream",
    traceConfig: { includedCategories: ["toplevel", "devtools.timeline", "disabled-by-default-devtools.timeline", "blink", "v8"] },
  });
  const seen = (selector: string) =>
    page.waitForFunction((sel) => document.querySelector(sel) !== null, selector, { polling: 100, timeout: 300_000 });
  await askQuestion(page, "Explain the export pipeline in detail");
  await seen(".ask-foot");
  await seen(".ask-turn--assistant .ask-md[data-settled]");
  await page.waitForTimeout(300);
  const { profile } = await cdp.send("Profiler.stop");
  const complete = new Promise<string>((resolve) => cdp.once("Tracing.tracingComplete", (e) => resolve(e.stream!)));
  await cdp.send("Tracing.end");
  const handle = await complete;
  let data = "";
  for (;;) {
    const chunk = await cdp.send("IO.read", { handle, size: 1 << 22 });
    data += chunk.base64Encoded ? Buffer.from(chunk.data, "base64").toString() : chunk.data;
    if (chunk.eof) break;
  }
  mkdirSync(outDir, { recursive: true });
  writeFileSync(join(outDir, `ask-${shape}.trace.json`), data);
  writeFileSync(join(outDir, `ask-${shape}.cpuprofile`), JSON.stringify(profile));
  await context.close();
  report(JSON.parse(data) as { traceEvents: TraceEvent[] } | TraceEvent[], profile);
} finally {
  await env.close();
}

function report(trace: { traceEvents: TraceEvent[] } | TraceEvent[], profile: CpuProfile): void {
  const events = Array.isArray(trace) ? trace : trace.traceEvents;
  const mains = new Set(
    events.filter((e) => e.ph === "M" && e.name === "thread_name" && e.args?.name === "CrRendererMain").map((e) => `${e.pid}:${e.tid}`),
  );
  const main = events.filter((e) => e.ph === "X" && mains.has(`${e.pid}:${e.tid}`)).sort((a, b) => a.ts - b.ts || (b.dur ?? 0) - (a.dur ?? 0));
  const tasks = main.filter((e) => e.name === "RunTask" && (e.dur ?? 0) > 60_000);
  const nodes = new Map(profile.nodes.map((n) => [n.id, n]));
  const parent = new Map<number, number>();
  for (const n of profile.nodes) for (const c of n.children ?? []) parent.set(c, n.id);
  const sampleTimes: number[] = [];
  let t = profile.startTime;
  for (const d of profile.timeDeltas ?? []) sampleTimes.push((t += d));
  const frameName = (id: number) => {
    const f = nodes.get(id)!.callFrame;
    return `${f.functionName || "(anonymous)"} ${f.url.split("/").pop()}:${f.lineNumber}`;
  };
  const t0 = main[0]?.ts ?? 0;
  console.log(`${shape}: ${text.length} characters in ${deltas.length} deltas, load ${loadavg()[0]!.toFixed(1)}, ${tasks.length} tasks over 60 ms (times traced, so slower than untraced)`);
  for (const task of tasks) {
    const end = task.ts + task.dur!;
    // Self time per event name: an event's time less that of the events it holds.
    const self = new Map<string, number>();
    const stack: TraceEvent[] = [];
    for (const e of main) {
      if (e === task || e.ts < task.ts || e.ts + (e.dur ?? 0) > end) continue;
      while (stack.length && stack.at(-1)!.ts + stack.at(-1)!.dur! <= e.ts) stack.pop();
      const holder = stack.at(-1);
      self.set(e.name, (self.get(e.name) ?? 0) + e.dur!);
      if (holder) self.set(holder.name, (self.get(holder.name) ?? 0) - e.dur!);
      stack.push(e);
    }
    const browser = [...self].filter(([, us]) => us > 3000).sort((a, b) => b[1] - a[1]).slice(0, 8);
    // Inclusive samples per function: each function once per sampled stack.
    const inclusive = new Map<string, number>();
    profile.samples?.forEach((id, i) => {
      if (sampleTimes[i]! < task.ts || sampleTimes[i]! > end) return;
      const names = new Set<string>();
      for (let at: number | undefined = id; at !== undefined; at = parent.get(at)) names.add(frameName(at));
      for (const name of names) inclusive.set(name, (inclusive.get(name) ?? 0) + 1);
    });
    const page = [...inclusive].filter(([n]) => !n.startsWith("(root)")).sort((a, b) => b[1] - a[1]).slice(0, 12);
    console.log(`  at ${((task.ts - t0) / 1000).toFixed(0)} ms, ${(task.dur! / 1000).toFixed(0)} ms: ` + browser.map(([n, us]) => `${n} ${(us / 1000).toFixed(0)}`).join(", "));
    console.log(`    functions (samples): ` + page.map(([n, c]) => `${n} ×${c}`).join(", "));
  }
}
