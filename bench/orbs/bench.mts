// Main-thread cost of the two orbs while they animate, in a 1360×900 window on Chromium's
// software rendering: the share of one core the page's main thread is busy per second, and the
// animation frames it asks for. Measured for the sidebar's presence orb alone (idle and
// listening), with the Ask view's voice orb added, and with the page hidden, where neither orb
// may ask for frames at all.
import { cpus, loadavg } from "node:os";
import type { Page } from "playwright-core";
import { openAsk, startAskEnv } from "../../e2e/browser/askHarness";
import { installFakes } from "../../e2e/browser/harness";

const SECONDS = Number(process.env.ORB_BENCH_SECONDS ?? 5);
const TARGET_PERCENT = 15;

/** Counts frame requests and lets the page pretend to be hidden. */
async function instrument(page: Page): Promise<void> {
  await installFakes(page);
  // Plain script text: the bundler's helpers for named functions don't exist in the page.
  await page.addInitScript({
    content: `
      window.__frameRequests = 0;
      const request = window.requestAnimationFrame.bind(window);
      window.requestAnimationFrame = function (cb) { window.__frameRequests++; return request(cb); };
      let hidden = false;
      Object.defineProperty(document, "visibilityState", { configurable: true, get: function () { return hidden ? "hidden" : "visible"; } });
      Object.defineProperty(document, "hidden", { configurable: true, get: function () { return hidden; } });
      window.__setHidden = function (value) { hidden = value; document.dispatchEvent(new Event("visibilitychange")); };
    `,
  });
}

interface Figure {
  /** CPU time of the main thread per second of wall time, in % of one core. */
  percent: number;
  /** Wall time of the main thread's tasks per second, in %. */
  busyPercent: number;
  framesPerSecond: number;
}

async function measure(page: Page, seconds: number): Promise<Figure> {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  // ThreadTime is the CPU time of the page's main thread; TaskDuration is the wall time of its
  // tasks, which on a busy machine also counts the time the thread waited for a core.
  const metrics = async () => {
    const list = (await cdp.send("Performance.getMetrics")).metrics;
    const value = (name: string) => list.find((m) => m.name === name)?.value ?? 0;
    return { cpu: value("ThreadTime"), busy: value("TaskDuration") };
  };
  const frames = () => page.evaluate(() => (window as unknown as { __frameRequests: number }).__frameRequests);
  const m0 = await metrics();
  const f0 = await frames();
  const started = Date.now();
  await page.waitForTimeout(seconds * 1000);
  const wall = (Date.now() - started) / 1000;
  const m1 = await metrics();
  const f1 = await frames();
  await cdp.detach();
  return { percent: ((m1.cpu - m0.cpu) / wall) * 100, busyPercent: ((m1.busy - m0.busy) / wall) * 100, framesPerSecond: (f1 - f0) / wall };
}

function line(name: string, f: Figure, target = true): string {
  const verdict = target ? (f.percent < TARGET_PERCENT ? "  (under 15 %)" : "  (OVER 15 %)") : "";
  return (
    `  ${name.padEnd(47)} main thread CPU ${f.percent.toFixed(1).padStart(5)} % of a core` +
    ` (busy ${f.busyPercent.toFixed(0).padStart(3)} % of wall time), ${f.framesPerSecond.toFixed(0).padStart(3)} frame requests/s${verdict}`
  );
}

const env = await startAskEnv();
try {
  console.log(`orbs: animating at 1360×900, ${SECONDS} s per figure (Chromium, software rendering; load average ${loadavg()[0]!.toFixed(1)} on ${cpus().length} cores)`);
  const { page } = await openAsk(env, instrument);
  await page.setViewportSize({ width: 1360, height: 900 });
  await page.waitForSelector(".pres-orb canvas");
  await page.waitForLoadState("networkidle");

  const presenceIdle = await measure(page, SECONDS);
  console.log(line("presence orb, idle", presenceIdle));

  await page.click(".pres-askbox__mic");
  await page.waitForFunction(() => document.querySelector(".pres-status")?.textContent === "Listening…");
  const presenceListening = await measure(page, SECONDS);
  console.log(line("presence orb, listening (with the level meter)", presenceListening));
  await page.click(".pres-askbox__mic");

  await page.click(".ask-topbar [title='Voice mode']");
  await page.waitForSelector(".ask-voice__orb");
  const both = await measure(page, SECONDS);
  console.log(line("presence orb + voice orb, idle", both, false));
  const voiceOnly: Figure = {
    percent: Math.max(0, both.percent - presenceIdle.percent),
    busyPercent: Math.max(0, both.busyPercent - presenceIdle.busyPercent),
    framesPerSecond: both.framesPerSecond - presenceIdle.framesPerSecond,
  };
  console.log(line("voice orb alone (difference)", voiceOnly));

  await page.evaluate(() => (window as unknown as { __setHidden: (h: boolean) => void }).__setHidden(true));
  const hidden = await measure(page, SECONDS);
  console.log(line("both orbs, page hidden", hidden, false) + (hidden.framesPerSecond < 1 ? "  (no frames)" : "  (STILL ASKING FOR FRAMES)"));
} finally {
  await env.close();
}
