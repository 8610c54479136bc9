// A two-hour capture on the live screen: one utterance every 3 s makes about 2,400 transcript
// lines. The fake recogniser delivers them as fast as the screen takes them (the engine's
// 300 ms pause between utterances is shortened in the page), one animation frame per line, so
// every line is drawn before the next arrives. Prints the main-thread CPU time per line in windows
// along the way (it must stay flat: a new line may not re-render the lines before it), and the
// page's JavaScript heap and DOM size at the end.
import { cpus, loadavg } from "node:os";
import { installFakes, startAppEnv } from "../../e2e/browser/harness";

const LINES = Number(process.env.MEETING_BENCH_LINES ?? 2_400);
const WINDOW = 100;

const env = await startAppEnv();
try {
  const { context, page } = await env.open({
    route: "/meetings",
    signedIn: true,
    context: { viewport: { width: 1360, height: 860 } },
    beforeLoad: async (p) => {
      await installFakes(p, ["speechRecognition", "mediaDevices"]);
      // Plain script text: the engine's restart pause between utterances becomes one tick.
      await p.addInitScript({
        content: `
          const realSetTimeout = window.setTimeout.bind(window);
          window.setTimeout = function (fn, ms, ...rest) { return realSetTimeout(fn, ms === 300 ? 0 : ms, ...rest); };
        `,
      });
    },
  });
  await page.fill(".dm-title-input", "Two-hour planning");
  await page.click('.dm-seg button:has-text("Mic only")');
  await page.click('.dm-starter button:has-text("Start capture")');
  await page.waitForSelector(".dm-live");

  const cdp = await context.newCDPSession(page);
  await cdp.send("Performance.enable");
  const metric = async (name: string) => (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === name)?.value ?? 0;

  /** Speaks lines [from, to) one per frame; resolves when the last one is on screen. Plain script text, as above. */
  const speak = (from: number, to: number) =>
    page.evaluate(`(async () => {
      const speech = window.__quelvoFakes.speech;
      const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
      for (let i = ${from}; i < ${to}; i++) {
        while (!speech.active()) await new Promise((resolve) => setTimeout(resolve, 0));
        speech.say("Line " + i + ": we went through the launch checklist and agreed who follows up on item " + (i % 37) + ".");
        await frame();
      }
      while (document.querySelectorAll(".dm-seg-line:not(.dm-seg-line--interim)").length < ${to}) await frame();
    })()`);

  console.log(
    `meetings: ${LINES} transcript lines through the live capture screen (Chromium; load average ${loadavg()[0]!.toFixed(1)} on ${cpus().length} cores)`,
  );
  // ThreadTime is the CPU time of the page's main thread; TaskDuration, the wall time of its tasks,
  // also counts the time the thread waited for a core on a busy machine.
  const rows: Array<{ at: number; perLine: number }> = [];
  for (let at = 0; at < LINES; at += WINDOW) {
    const lines = Math.min(WINDOW, LINES - at);
    const [cpu0, wall0] = [await metric("ThreadTime"), await metric("TaskDuration")];
    await speak(at, at + lines);
    const [cpu1, wall1] = [await metric("ThreadTime"), await metric("TaskDuration")];
    const perLine = ((cpu1 - cpu0) * 1000) / lines;
    rows.push({ at, perLine });
    if (at === 0 || (at + WINDOW) % 600 === 0 || at + WINDOW >= LINES) {
      const wall = ((wall1 - wall0) * 1000) / lines;
      console.log(`  lines ${String(at + 1).padStart(4)}–${String(at + lines).padStart(4)}: ${perLine.toFixed(2)} ms main-thread CPU per line (${wall.toFixed(2)} ms task time)`);
    }
  }
  await cdp.send("HeapProfiler.collectGarbage").catch(() => undefined);
  const heap = await metric("JSHeapUsedSize");
  const nodes = await metric("Nodes");
  const early = rows.find((r) => r.at === WINDOW)!.perLine;
  const late = rows[rows.length - 1]!.perLine;
  console.log(`  per-line cost, lines ${WINDOW + 1}–${2 * WINDOW} against the last ${WINDOW}: ${early.toFixed(2)} ms → ${late.toFixed(2)} ms (×${(late / early).toFixed(2)}; flat is ×1)`);
  console.log(`  page memory at the end: JS heap ${(heap / 1_048_576).toFixed(1)} MB, ${Math.round(nodes)} DOM nodes`);
  await context.close();
} finally {
  await env.close();
}
