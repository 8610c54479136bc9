// Typing in a note: the time from each key press to the next drawn frame, timed inside the page
// (key-down to the task after the next animation frame), for a 3 KB note and the same text grown
// to 300 KB, in Split and Edit modes. The 3 KB note typed in the same run is the anchor. A bare
// text area holding the same texts (no app around it) is typed the same way, to show how much of
// the cost is the browser's own editing of a long text.
import { mkdirSync, writeFileSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import { join } from "node:path";
import { startAppEnv } from "../../e2e/browser/harness";

const KEYS = 40;

/** Markdown of about `bytes` characters: headings, prose with links and tags, lists, code. */
function noteText(bytes: number): string {
  const block = [
    "## Export pipeline",
    "",
    "The export workers read from the **reporting replica** in batches and write each month to object storage; see [[Atlas kickoff]] and #ops.",
    "",
    "- Step one: read the batch",
    "- Step two: write it to `storage`",
    "- [ ] check the audit log",
    "",
    "```ts",
    "const rows = await storage.get(`exports/${month}.csv`);",
    "```",
    "",
    "| Month | Rows |",
    "| --- | --- |",
    "| 2026-01 | 1200 |",
    "",
  ].join("\n");
  let text = "# Big note\n\n";
  while (text.length < bytes) text += block;
  return text.slice(0, bytes);
}

const percentile = (values: number[], p: number) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)]!;
};

const KEY_TIMER = () => {
  const w = window as unknown as { __keys: number[] };
  w.__keys = [];
  document.addEventListener(
    "keydown",
    () => {
      const start = performance.now();
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => w.__keys.push(performance.now() - start);
        channel.port2.postMessage(null);
      });
    },
    true,
  );
};

async function typeKeys(page: import("playwright-core").Page): Promise<number[]> {
  await page.evaluate(KEY_TIMER);
  await page.waitForTimeout(1500);
  const words = "the quick brown fox jumps over the lazy dog ";
  for (let i = 0; i < KEYS; i++) {
    await page.keyboard.press(words[i % words.length] === " " ? "Space" : words[i % words.length]!);
    await page.waitForTimeout(80);
  }
  await page.waitForTimeout(500);
  return page.evaluate(() => (window as unknown as { __keys: number[] }).__keys);
}

const env = await startAppEnv();
try {
  mkdirSync(join(env.service.vaultDir, "notes"), { recursive: true });
  writeFileSync(join(env.service.vaultDir, "notes", "small.md"), noteText(3_000));
  writeFileSync(join(env.service.vaultDir, "notes", "large.md"), noteText(300_000));
  console.log(`notes: typing ${KEYS} keys, key-down to the next frame (Chromium; load average ${loadavg()[0]!.toFixed(1)} on ${cpus().length} cores)`);

  const results = new Map<string, number>();
  for (const mode of ["Split", "Edit"] as const) {
    for (const name of ["small", "large"] as const) {
      const { page, context } = await env.open({ route: `/notes?path=notes/${name}.md`, signedIn: true, context: { viewport: { width: 1440, height: 900 } } });
      await page.waitForSelector(".nt3-text", { timeout: 60_000 });
      await page.locator(".w3-seg button", { hasText: mode }).click();
      if (mode === "Split") await page.waitForSelector(".nt3-preview h1", { timeout: 60_000 });
      await page.locator(".nt3-text").click();
      await page.keyboard.press("Control+End");
      const samples = await typeKeys(page);
      const p95 = percentile(samples, 95);
      results.set(`${mode}/${name}`, p95);
      const shown = await page.locator(".nt3-text").inputValue();
      console.log(
        `  ${mode.padEnd(5)} ${name === "small" ? "  3 KB" : "300 KB"}: p95 ${p95.toFixed(1)} ms, median ${percentile(samples, 50).toFixed(1)} ms, ` +
          `worst ${Math.max(...samples).toFixed(1)} ms over ${samples.length} keys (${(shown.length / 1000).toFixed(0)} KB in the editor)`,
      );
      await context.close();
    }
    const ratio = results.get(`${mode}/large`)! / Math.max(1, results.get(`${mode}/small`)!);
    console.log(`  ${mode}: 300 KB p95 is ${ratio.toFixed(2)}× the 3 KB note (target ≤ 2×)`);
  }

  // The browser's own cost: a bare text area in the same browser, same font, same texts.
  const bare = new Map<string, number>();
  for (const [name, size] of [["small", 3_000], ["large", 300_000]] as const) {
    const { page, context } = await env.open({ route: "/", signedIn: false, context: { viewport: { width: 1440, height: 900 } } });
    await page.setContent(
      '<textarea style="width:560px;height:780px;padding:18px 22px;font-family:ui-monospace,monospace;font-size:13.5px;line-height:1.7"></textarea>',
    );
    await page.evaluate((text) => (document.querySelector("textarea")!.value = text), noteText(size));
    await page.locator("textarea").click();
    await page.keyboard.press("Control+End");
    const samples = await typeKeys(page);
    bare.set(name, percentile(samples, 95));
    console.log(`  bare text area ${name === "small" ? "  3 KB" : "300 KB"}: p95 ${percentile(samples, 95).toFixed(1)} ms, median ${percentile(samples, 50).toFixed(1)} ms`);
    await context.close();
  }
  console.log(
    `  bare text area: 300 KB p95 is ${(bare.get("large")! / Math.max(1, bare.get("small")!)).toFixed(2)}× 3 KB; ` +
      `the app's 300 KB note in Edit mode is ${(results.get("Edit/large")! / Math.max(1, bare.get("large")!)).toFixed(2)}× the bare text area, ` +
      `in Split mode ${(results.get("Split/large")! / Math.max(1, bare.get("large")!)).toFixed(2)}×`,
  );
} finally {
  await env.close();
}
