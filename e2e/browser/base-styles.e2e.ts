// The root stylesheet as the browser applies it: theme overrides, light-theme outlines,
// icon glow and the reduced-motion rules.
import { describe, expect, it } from "vitest";
import type { BrowserContext, Page } from "playwright-core";
import { useAppEnv } from "./harness";

const app = useAppEnv();
let context: BrowserContext;
let page: Page;

/** Opens the app (login screen) with a stored theme and adds a few probe elements. */
async function openWithTheme(theme: string, reducedMotion: "reduce" | "no-preference" = "no-preference"): Promise<void> {
  ({ context, page } = await app.open({ context: { reducedMotion } }));
  await page.evaluate((t) => localStorage.setItem("quelvo.zintu.theme", t), theme);
  await page.reload();
  await page.locator(".login-screen").waitFor();
  await page.evaluate(() => {
    const probes = document.createElement("div");
    probes.id = "probes";
    // Cards get their hairline from a view stylesheet rule, as the workspace views do.
    probes.innerHTML = `
      <style>.w3-card, .plain { border: 1px solid var(--hair); }</style>
      <div class="w3-card">card</div>
      <div class="plain">plain</div>
      <svg class="ico" width="10" height="10"></svg>
      <div class="inline-anim" style="animation: talPop 2s ease infinite">pop</div>
      <div class="zu-noscroll">list</div>`;
    document.body.append(probes);
  });
}

function styleOf(selector: string, properties: string[]): Promise<Record<string, string>> {
  return page.evaluate(
    ([sel, props]) => {
      const style = getComputedStyle(document.querySelector(sel)!);
      return Object.fromEntries(props.map((p) => [p, style.getPropertyValue(p).trim()]));
    },
    [selector, properties] as const,
  );
}

describe("themes", () => {
  it("a card takes the small shadow and the dark outline only in light themes", async () => {
    await openWithTheme("light");
    expect(await styleOf("#probes .w3-card", ["box-shadow", "border-top-color"])).toEqual({
      "box-shadow": "rgba(16, 20, 40, 0.06) 0px 1px 2px 0px",
      "border-top-color": "rgba(0, 0, 0, 0.82)",
    });
    await context.close();

    await openWithTheme("dark");
    const card = await styleOf("#probes .w3-card", ["box-shadow", "border-top-color"]);
    const plain = await styleOf("#probes .plain", ["box-shadow", "border-top-color"]);
    expect(card).toEqual(plain);
    expect(card["box-shadow"]).toBe("none");
  });

  it("light tokens override the dark defaults, and glowing icons lose their halo in light themes", async () => {
    await openWithTheme("dark");
    expect(await styleOf("html", ["--danger", "color-scheme"])).toEqual({ "--danger": "#ff5a6a", "color-scheme": "dark" });
    expect(await styleOf("#probes .ico", ["filter"])).toEqual({ filter: "drop-shadow(rgba(255, 255, 255, 0.28) 0px 0px 4px)" });
    await context.close();

    await openWithTheme("natural");
    expect(await styleOf("html", ["color-scheme"])).toEqual({ "color-scheme": "light" });
    expect(await styleOf("#probes .ico", ["filter"])).toEqual({ filter: "none" });
  });
});

describe("reduced motion", () => {
  it("zeroes the duration tokens and stops inline and no-scroll animations", async () => {
    await openWithTheme("dark", "reduce");
    expect(await styleOf("html", ["--d-fast", "--d-panel"])).toEqual({ "--d-fast": "0ms", "--d-panel": "0ms" });
    expect((await styleOf("#probes .inline-anim", ["animation-name"]))["animation-name"]).toBe("none");
    expect((await styleOf("#probes .zu-noscroll", ["animation-name"]))["animation-name"]).toBe("none");
  });

  it("leaves animations alone otherwise", async () => {
    await openWithTheme("dark");
    expect(await styleOf("#probes .inline-anim", ["animation-name", "animation-duration"])).toEqual({
      "animation-name": "talPop",
      "animation-duration": "2s",
    });
  });
});
