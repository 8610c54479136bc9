// Accessibility in Chromium against the local service: axe-core over the login screen, home,
// the palette, a popover, projects and the Ask view with an answer in each theme; and a
// keyboard-only walk through every overlay, checking where the focus goes.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { askQuestion, openAsk, useAskEnv } from "./askHarness";

const app = useAskEnv();
const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

const Themes = ["dark", "light", "pastel", "natural"] as const;
type Theme = (typeof Themes)[number];

/**
 * Serious or critical failures that come from values the product fixes itself and that are
 * kept as given, by rule and the element they concern, with the reason. Anything else fails.
 */
const lightThemes: readonly Theme[] = ["light", "pastel", "natural"];
const Accepted: ReadonlyArray<{ rule: string; target: RegExp; themes: readonly Theme[]; reason: string }> = [
  {
    rule: "color-contrast",
    target: /\.(hljs-(attr|params|built_in|title|type|variable|comment|meta|symbol|bullet|link|section|name|template-variable|selector-\w+)|function_|class_)\b/,
    themes: lightThemes,
    reason:
      "code token colours are fixed for every theme (#ffa657 attributes and variables, #d2a8ff types and built-ins, #79c0ff titles, " +
      "comments in the dimmest text colour); only strings and numbers have light-theme values",
  },
  {
    rule: "color-contrast",
    target: /\.cmdk-item-group|\.cmdk-esc/,
    themes: lightThemes,
    reason: "the palette's group labels and esc keycap are drawn in --fg3 (0.54 alpha), about 3.4:1 on the pastel and natural surfaces, 4.49:1 on a selected light row",
  },
  {
    rule: "color-contrast",
    target: /^p(:nth-child\(\d+\))?$|\.login-foot|\.login-advanced-toggle/,
    themes: lightThemes,
    reason: "the login screen's muted lines and its Advanced toggle are drawn in --fg3: 4.47:1 in light, about 3.2:1 on the pastel and natural canvases",
  },
  {
    rule: "color-contrast",
    target: /\.zu-new-btn/,
    themes: ["natural"],
    reason: "the New button's text is --acc-text #f7f1e6 on the natural theme's --acc fill (lightness 0.6), about 3.4:1",
  },
];

interface Finding {
  rule: string;
  impact: string;
  target: string;
  summary: string;
}

async function axeFindings(page: Page): Promise<Finding[]> {
  // Evaluated rather than added as a script tag, so the page's content policy does not apply.
  if (!(await page.evaluate(() => "axe" in window))) await page.evaluate(axeSource);
  return page.evaluate(async () => {
    const axe = (window as unknown as { axe: { run(ctx: Document, opts: object): Promise<{ violations: Array<{ id: string; impact: string | null; nodes: Array<{ target: unknown[]; failureSummary?: string }> }> }> } }).axe;
    // The shell's document canvas is the document viewer's own and is checked with it.
    const { violations } = await axe.run({ exclude: [[".viewer-canvas"]] } as unknown as Document, { resultTypes: ["violations"] });
    return violations
      .filter((v) => v.impact === "serious" || v.impact === "critical")
      .flatMap((v) => v.nodes.map((n) => ({ rule: v.id, impact: v.impact ?? "", target: n.target.join(" "), summary: (n.failureSummary ?? "").replace(/\s+/g, " ") })));
  });
}

function unexpected(findings: Finding[], theme: Theme, where: string): string[] {
  return findings
    .filter((f) => !Accepted.some((a) => a.rule === f.rule && a.themes.includes(theme) && a.target.test(f.target)))
    .map((f) => `${where}: ${f.rule} (${f.impact}) at ${f.target}: ${f.summary}`);
}

function themeInit(theme: Theme) {
  return async (page: Page) => {
    await page.addInitScript((t) => localStorage.setItem("quelvo.zintu.theme", t), theme);
  };
}

const viewport = { width: 1440, height: 900 };

describe("axe-core in every theme", () => {
  it.each(Themes)("%s: login, home, palette, a popover, projects and Ask with an answer", { timeout: 240_000 }, async (theme) => {
    const problems: string[] = [];

    const login = await app.open({ context: { viewport, reducedMotion: "reduce" }, beforeLoad: themeInit(theme) });
    await login.page.waitForSelector(".login-card");
    problems.push(...unexpected(await axeFindings(login.page), theme, "login"));

    const { page } = await app.open({ route: "/home", signedIn: true, context: { viewport, reducedMotion: "reduce" }, beforeLoad: themeInit(theme) });
    await page.waitForSelector("[data-app-shell]");
    await page.waitForLoadState("networkidle");
    problems.push(...unexpected(await axeFindings(page), theme, "home"));

    await page.locator("[data-search-button]").click();
    await page.locator(".cmdk-input").waitFor();
    problems.push(...unexpected(await axeFindings(page), theme, "palette"));
    await page.keyboard.press("Escape");

    await page.locator("[data-popover=new] > button").click();
    await page.locator("[data-popover-panel=new]").waitFor();
    problems.push(...unexpected(await axeFindings(page), theme, "New popover"));
    await page.keyboard.press("Escape");

    await page.evaluate(() => (location.hash = "#/projects"));
    await page.locator("[data-view-key=projects]").waitFor();
    await page.waitForLoadState("networkidle");
    problems.push(...unexpected(await axeFindings(page), theme, "projects"));

    await page.evaluate(() => (location.hash = "#/ask"));
    await page.waitForSelector(".ask-model__btn:not([disabled])");
    await askQuestion(page, "Show the pricing code for the Atlas tiers");
    await page.waitForSelector(".ask-foot");
    problems.push(...unexpected(await axeFindings(page), theme, "Ask"));

    expect(problems).toEqual([]);
  });
});

const focused = (page: Page) =>
  page.evaluate(() => {
    const el = document.activeElement as HTMLElement | null;
    return el === null || el === document.body ? "body" : (el.getAttribute("aria-label") ?? el.getAttribute("title") ?? el.textContent ?? "").trim();
  });
const focusInside = (page: Page, selector: string) => page.evaluate((s) => !!document.activeElement?.closest(s), selector);

describe("keyboard walk", () => {
  it("header popovers take the focus in, move by arrows and give it back on Escape or a choice", { timeout: 120_000 }, async () => {
    const { page } = await app.open({ route: "/home", signedIn: true, context: { viewport } });
    await page.waitForSelector("[data-app-shell]");
    for (const name of ["org", "proj", "new", "theme"]) {
      const trigger = page.locator(`[data-popover=${name}] > button`);
      await trigger.focus();
      const label = await focused(page);
      await page.keyboard.press("Enter");
      await page.locator(`[data-popover-panel=${name}]`).waitFor();
      expect(await focusInside(page, `[data-popover-panel=${name}]`), name).toBe(true);
      await page.keyboard.press("Escape");
      await page.locator(`[data-popover-panel=${name}]`).waitFor({ state: "detached" });
      expect(await focused(page), name).toBe(label);
    }

    // Arrows move through the New menu; choosing a row gives the focus back to "New".
    await page.locator("[data-popover=new] > button").focus();
    await page.keyboard.press("Enter");
    const first = await focused(page);
    await page.keyboard.press("ArrowDown");
    expect(await focused(page)).not.toBe(first);
    await page.keyboard.press("ArrowUp");
    expect(await focused(page)).toBe(first);
    await page.keyboard.press("End");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => location.hash === "#/projects");
    expect(await focused(page)).toBe("New");
    // The New button's focus ring is drawn (its own shadow no longer hides it).
    const shadow = await page.locator("[data-popover=new] > button").evaluate((b) => getComputedStyle(b).boxShadow);
    expect(shadow.split(/\)\s*,|px\s*,/).length).toBeGreaterThan(2);

    // Choosing a project focus closes the popover and gives the focus back.
    await page.locator("[data-popover=proj] > button").focus();
    await page.keyboard.press("Enter");
    await page.keyboard.press("Enter");
    await page.locator("[data-popover-panel=proj]").waitFor({ state: "detached" });
    expect(await focused(page)).toMatch(/^Project focus/);
  });

  it("the palette keeps Tab inside and gives the focus back", { timeout: 60_000 }, async () => {
    const { page } = await app.open({ route: "/home", signedIn: true, context: { viewport } });
    await page.waitForSelector("[data-app-shell]");
    await page.locator("[data-search-button]").focus();
    await page.keyboard.press("Enter");
    await page.locator(".cmdk-input").waitFor();
    for (const key of ["Tab", "Tab", "Shift+Tab"]) {
      await page.keyboard.press(key);
      expect(await focusInside(page, ".cmdk"), key).toBe(true);
    }
    expect(await page.locator(".cmdk[role=combobox]").getAttribute("aria-controls")).toBe("cmdk-listbox");
    await page.keyboard.press("Escape");
    expect(await focused(page)).toContain("Search or run a command");
  });

  it("the model menu and the history drawer close by Escape or a choice and give the focus back", { timeout: 120_000 }, async () => {
    const { page } = await openAsk(app);
    const modelButton = page.locator(".ask-model__btn");
    await modelButton.focus();
    await page.keyboard.press("Enter");
    expect(await focusInside(page, ".ask-model-menu [role=option]")).toBe(true);
    const first = await focused(page);
    await page.keyboard.press("ArrowDown");
    expect(await focused(page)).not.toBe(first);
    await page.keyboard.press("Escape");
    await page.locator(".ask-model-menu").waitFor({ state: "detached" });
    expect(await page.evaluate(() => document.activeElement?.classList.contains("ask-model__btn"))).toBe(true);

    await page.keyboard.press("Enter");
    await page.keyboard.press("ArrowDown");
    const chosen = await page.evaluate(() => document.activeElement?.querySelector(".ask-model-menu__name")?.textContent);
    await page.keyboard.press("Enter");
    await page.locator(".ask-model-menu").waitFor({ state: "detached" });
    expect(await page.evaluate(() => document.activeElement?.classList.contains("ask-model__btn"))).toBe(true);
    expect(await page.locator(".ask-model__name").textContent()).toBe(chosen);

    const history = page.locator("button[title='History']");
    await history.focus();
    await page.keyboard.press("Enter");
    await page.waitForSelector(".ask-history__row");
    expect(await page.locator(".ask-history").getAttribute("aria-modal")).toBe("true");
    expect(await focusInside(page, ".ask-history__search")).toBe(true);
    for (let i = 0; i < 12; i++) await page.keyboard.press(i % 4 === 3 ? "Shift+Tab" : "Tab");
    expect(await focusInside(page, ".ask-history")).toBe(true);
    await page.keyboard.press("Escape");
    await page.locator(".ask-history").waitFor({ state: "detached" });
    expect(await focused(page)).toBe("History");

    await page.keyboard.press("Enter");
    await page.waitForSelector(".ask-history__row");
    await page.locator(".ask-history__open").first().focus();
    await page.keyboard.press("Enter");
    await page.locator(".ask-history").waitFor({ state: "detached" });
    expect(await focused(page)).toBe("History");
  });

  it("Stop and Retry leave the focus in the composer", { timeout: 90_000 }, async () => {
    const { page } = await openAsk(app);
    app.service.fault({ path: "/api/desktop/chat", times: 1, chunkSize: 1200, chunkDelayMs: 60_000 });
    await askQuestion(page, "Harbor exports");
    // Stopped only once the stalled answer has begun, so the stall is spent on it.
    await page.waitForFunction(() => (document.querySelector(".ask-turn--assistant .ask-md")?.textContent ?? "").length > 0);
    await page.locator(".ask-send--stop").focus();
    await page.keyboard.press("Enter");
    await page.locator(".ask-send--stop").waitFor({ state: "detached" });
    expect(await page.evaluate(() => document.activeElement?.classList.contains("ask-composer__input"))).toBe(true);

    app.service.fault({ path: "/api/desktop/chat", times: 1, status: 500, body: { error: "boom" } });
    await askQuestion(page, "Atlas pricing");
    await page.locator(".ask-retry__btn").focus();
    await page.keyboard.press("Enter");
    await page.waitForSelector(".ask-foot");
    expect(await page.evaluate(() => document.activeElement?.classList.contains("ask-composer__input"))).toBe(true);
  });
});
