// Typing in a note: the time from each key press to the next drawn frame, timed inside the page
// (key-down to the task after the next animation frame), for a 3 KB note and the same text grown
// to 300 KB, in Split and Edit modes. The 3 KB note typed in the same run is the anchor. A bare
// text area of the app's size holding the same texts (no app around it) is typed the same way, to
// show how much of the cost is the browser's own editing of a long text, and again with each
// setting that could make that cheaper.
import { mkdirSync, writeFileSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import { join } from "node:path";
import { startAppEnv } from "../../e2e/browser/harness";
import { BARE_TEXT_AREA_STYLE, KEY_TIMER_SCRIPT, KEYS, noteText, percentile, typedKeys } from "./typing";

async function typeKeys(page: import("playwright-core").Page): Promise<number[]> {
  await page.evaluate(KEY_TIMER_SCRIPT);
  await page.waitForTimeout(1500);
  for (const key of typedKeys("Space")) {
    await page.keyboard.press(key);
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
  const boxes = new Map<string, { width: number; height: number }>();
  for (const mode of ["Split", "Edit"] as const) {
    for (const name of ["small", "large"] as const) {
      const { page, context } = await env.open({ route: `/notes?path=notes/${name}.md`, signedIn: true, context: { viewport: { width: 1440, height: 900 } } });
      await page.waitForSelector(".nt3-text", { timeout: 60_000 });
      await page.locator(".w3-seg button", { hasText: mode }).click();
      if (mode === "Split") await page.waitForSelector(".nt3-preview h1", { timeout: 60_000 });
      await page.locator(".nt3-text").click();
      await page.keyboard.press("Control+End");
      const samples = await typeKeys(page);
      boxes.set(mode, await page.locator(".nt3-text").evaluate((el) => ({ width: Math.round(el.clientWidth), height: Math.round(el.clientHeight) })));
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

  // The browser's own cost: a bare text area in the same browser, with the app's font and the
  // size the app's text area has in each mode, holding the same texts; and the same bare text
  // area with each setting that might make a long text cheaper to edit.
  const variants: { name: string; attrs: string; style: string }[] = [
    { name: "as the app (spell checking on)", attrs: "spellcheck", style: "" },
    { name: "spellcheck=false", attrs: 'spellcheck="false"', style: "" },
    { name: "wrap=off (no soft wrapping)", attrs: 'spellcheck wrap="off"', style: "" },
    { name: "contain: strict, will-change", attrs: "spellcheck", style: ";contain:strict;will-change:transform" },
    { name: "no kerning or ligatures", attrs: "spellcheck", style: ";font-kerning:none;font-variant-ligatures:none;text-rendering:optimizeSpeed" },
    { name: "all of the above", attrs: 'spellcheck="false" wrap="off"', style: ";contain:strict;will-change:transform;font-kerning:none;font-variant-ligatures:none;text-rendering:optimizeSpeed" },
  ];
  const bareP95 = async (variant: (typeof variants)[number], size: number, box: { width: number; height: number }) => {
    const { page, context } = await env.open({ route: "/", signedIn: false, context: { viewport: { width: 1440, height: 900 } } });
    await page.setContent(`<textarea ${variant.attrs} style="width:${box.width}px;height:${box.height}px;${BARE_TEXT_AREA_STYLE}${variant.style}"></textarea>`);
    await page.evaluate((text) => (document.querySelector("textarea")!.value = text), noteText(size));
    await page.locator("textarea").click();
    await page.keyboard.press("Control+End");
    const samples = await typeKeys(page);
    await context.close();
    return percentile(samples, 95);
  };
  const bare = new Map<string, number>();
  for (const mode of ["Split", "Edit"] as const) {
    const box = boxes.get(mode)!;
    for (const variant of mode === "Edit" ? variants : variants.slice(0, 1)) {
      const small = await bareP95(variant, 3_000, box);
      const large = await bareP95(variant, 300_000, box);
      bare.set(`${mode}/${variant.name}`, large);
      console.log(
        `  bare text area ${box.width}×${box.height} (${mode} size), ${variant.name}: p95 ${small.toFixed(1)} ms at 3 KB, ${large.toFixed(1)} ms at 300 KB, ` +
          `${(large / Math.max(1, small)).toFixed(2)}×`,
      );
    }
    const own = bare.get(`${mode}/${variants[0]!.name}`)!;
    console.log(`  ${mode}: the app's 300 KB note is ${(results.get(`${mode}/large`)! / Math.max(1, own)).toFixed(2)}× the bare text area of the same size`);
  }
} finally {
  await env.close();
}
