// Runs inside e2e/native/harness.sh (display, session bus, keyring). Typing in a note in the
// program itself (WebKitGTK): the time from each key press to the next drawn frame, timed inside
// the page as the Chromium bench does, for the 3 KB note and the same text grown to 300 KB, in
// Split and Edit modes; keys go through the driver's key input into the focused text area. Then,
// in the same window, a bare text area of the app's size on an emptied page holding the same
// texts, to show the engine's own cost of editing a long text.
import { writeFileSync, mkdirSync } from "node:fs";
import { cpus, loadavg } from "node:os";
import { join } from "node:path";
import { startLocalService } from "../../local-service/src/testing";
import { sleep, waitFor, type RunningApp } from "../../e2e/native/desktop";
import { PROFILE_PORT, startSignedInApp } from "../../e2e/native/signInState";
import { BARE_TEXT_AREA_STYLE, KEY_TIMER_SCRIPT, KEYS, noteText, percentile, typedKeys } from "./typing";

async function typeKeys(app: RunningApp): Promise<number[]> {
  await app.execute(KEY_TIMER_SCRIPT);
  await sleep(1500);
  for (const key of typedKeys(" ")) {
    await app.press(key);
    await sleep(80);
  }
  await sleep(500);
  return app.execute<number[]>("return window.__keys");
}

const service = await startLocalService({ port: PROFILE_PORT });
let app: RunningApp | null = null;
try {
  mkdirSync(join(service.vaultDir, "notes"), { recursive: true });
  writeFileSync(join(service.vaultDir, "notes", "small.md"), noteText(3_000));
  writeFileSync(join(service.vaultDir, "notes", "large.md"), noteText(300_000));
  app = await startSignedInApp(service);
  const running = app;
  console.log(`notes in the program: typing ${KEYS} keys, key-down to the next frame (WebKitGTK; load average ${loadavg()[0]!.toFixed(1)} on ${cpus().length} cores)`);
  const results = new Map<string, number>();
  const boxes = new Map<string, { width: number; height: number }>();
  for (const mode of ["Split", "Edit"] as const) {
    for (const name of ["small", "large"] as const) {
      const path = `notes/${name}.md`;
      await running.execute(`location.hash = "#/notes?path=" + encodeURIComponent(arguments[0])`, path);
      await waitFor(async () => (await running.execute<number>(`return document.querySelector(".nt3-text")?.value.length ?? 0`)) > 1000 || undefined, `the ${name} note`, 60_000);
      await running.execute(`[...document.querySelectorAll(".w3-seg button")].find((b) => b.textContent.trim() === arguments[0]).click()`, mode);
      if (mode === "Split") await waitFor(async () => (await running.execute<boolean>(`return !!document.querySelector(".nt3-preview h1")`)) || undefined, "the preview", 60_000);
      await running.execute(`const t = document.querySelector(".nt3-text"); t.focus(); t.setSelectionRange(t.value.length, t.value.length);`);
      const samples = await typeKeys(running);
      boxes.set(mode, await running.execute(`const t = document.querySelector(".nt3-text"); return { width: t.clientWidth, height: t.clientHeight };`));
      const p95 = percentile(samples, 95);
      results.set(`${mode}/${name}`, p95);
      console.log(
        `  ${mode.padEnd(5)} ${name === "small" ? "  3 KB" : "300 KB"}: p95 ${p95.toFixed(1)} ms, median ${percentile(samples, 50).toFixed(1)} ms, ` +
          `worst ${Math.max(...samples).toFixed(1)} ms over ${samples.length} keys`,
      );
      // Back to the list, so the next note opens afresh and this one's saves are done.
      await running.execute(`location.hash = "#/notes"`);
      await sleep(1500);
    }
    const ratio = results.get(`${mode}/large`)! / Math.max(1, results.get(`${mode}/small`)!);
    console.log(`  ${mode}: 300 KB p95 is ${ratio.toFixed(2)}× the 3 KB note (target ≤ 2×)`);
  }
  // The engine's own cost: the page emptied, then a bare text area of each mode's size.
  // Emptying the page drops its listeners, the key timer's too.
  await running.execute(`location.hash = "#/"; document.open(); document.write("<!doctype html><body style='margin:0'></body>"); document.close(); window.__keyTimer = false;`);
  // The same with each setting that could make a long text cheaper to edit, at the Edit size.
  const variants = [
    { name: "as the app (spell checking on)", spellcheck: true, wrap: "soft", style: "" },
    { name: "spellcheck=false", spellcheck: false, wrap: "soft", style: "" },
    { name: "wrap=off (no soft wrapping)", spellcheck: true, wrap: "off", style: "" },
    { name: "contain: strict", spellcheck: true, wrap: "soft", style: ";contain:strict" },
  ];
  const bareP95 = async (variant: (typeof variants)[number], size: number, box: { width: number; height: number }) => {
    await running.execute(
      `const [style, width, height, text, spellcheck, wrap] = arguments;
       document.body.innerHTML = ""; const t = document.createElement("textarea");
       t.spellcheck = spellcheck; t.wrap = wrap; t.style.cssText = style + ";width:" + width + "px;height:" + height + "px";
       document.body.append(t); t.value = text; t.focus(); t.setSelectionRange(t.value.length, t.value.length);`,
      BARE_TEXT_AREA_STYLE + variant.style,
      box.width,
      box.height,
      noteText(size),
      variant.spellcheck,
      variant.wrap,
    );
    return percentile(await typeKeys(running), 95);
  };
  for (const mode of ["Split", "Edit"] as const) {
    const box = boxes.get(mode)!;
    for (const variant of mode === "Edit" ? variants : variants.slice(0, 1)) {
      const small = await bareP95(variant, 3_000, box);
      const large = await bareP95(variant, 300_000, box);
      console.log(
        `  bare text area ${box.width}×${box.height} (${mode} size), ${variant.name}: p95 ${small.toFixed(1)} ms at 3 KB, ${large.toFixed(1)} ms at 300 KB, ` +
          `${(large / Math.max(1, small)).toFixed(2)}×` +
          (variant === variants[0] ? `; the app's 300 KB note is ${(results.get(`${mode}/large`)! / Math.max(1, large)).toFixed(2)}× it` : ""),
      );
    }
  }
} finally {
  await app?.close();
  await service.stop();
}
