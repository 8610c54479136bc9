// Accessibility in Chromium against the local service: axe-core over the login screen and over
// every view and the states a person reaches in it (menus, drawers, dialogs, toasts, the
// document canvas) in each theme; keyboard-only walks through the overlays and the views,
// checking where the focus goes and what they do on the service; and what live regions say.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { createRequire } from "node:module";
import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { askQuestion, openAsk, useAskEnv } from "./askHarness";
import { requestDocument } from "./documentsHarness";
import { installFakes, saveScreenshot } from "./harness";

const app = useAskEnv();
const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

const Themes = ["dark", "light", "pastel", "natural"] as const;
type Theme = (typeof Themes)[number];

/**
 * Serious or critical failures that come from values the product fixes itself and that are
 * kept as given, by rule and either the element they concern or the colour token the text is
 * drawn in, with the reason. Anything else fails.
 */
const lightThemes: readonly Theme[] = ["light", "pastel", "natural"];
interface AcceptedValue {
  rule: string;
  /** The check it is accepted in ("login", or a state of the walk); any when absent. */
  where?: RegExp;
  target?: RegExp;
  /** The text's colour is exactly one of these tokens of the theme. */
  tokens?: readonly string[];
  themes: readonly Theme[];
  reason: string;
}
const Accepted: readonly AcceptedValue[] = [
  {
    rule: "color-contrast",
    target: /\.(hljs-(attr|built_in|title|type|variable|comment|meta|symbol|bullet|link|section|name|template-variable|selector-\w+)|function_|class_)\b/,
    themes: lightThemes,
    reason:
      "code token colours are fixed for every theme (#ffa657 attributes and variables, #d2a8ff types and built-ins, #79c0ff titles, " +
      "comments in the dimmest text colour); only strings and numbers have light-theme values; a parameter list keeps the code's colour",
  },
  {
    rule: "color-contrast",
    target: /\.cmdk-item-group|\.cmdk-esc/,
    themes: lightThemes,
    reason: "the palette's group labels and esc keycap are drawn in --fg3 (0.54 alpha), about 3.4:1 on the pastel and natural surfaces, 4.49:1 on a selected light row",
  },
  {
    rule: "color-contrast",
    where: /^login$/,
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
  {
    rule: "color-contrast",
    tokens: ["--fg3", "--fg4", "--faint", "--muted"],
    themes: ["pastel", "natural"],
    reason: "the pastel and natural themes fix their faint text tokens (0.54 and 0.36 alpha of their ink, and their own faint and muted shades), about 3.2–3.4:1 on their surfaces",
  },
  {
    rule: "color-contrast",
    tokens: ["--warn", "--ok", "--danger", "--info", "--sev-critical", "--sev-high", "--sev-medium", "--sev-low"],
    themes: lightThemes,
    reason: "status and severity colours are fixed per theme (light amber #d97706 and green #059669, pastel and natural their own), 3.2–3.8:1 on white",
  },
];

interface Finding {
  rule: string;
  impact: string;
  target: string;
  summary: string;
  /** Colour tokens whose value the element's text colour equals (contrast findings only). */
  tokens: string[];
}

/** Tokens a contrast finding may be drawn in, resolved in the page to compare with computed colours. */
const ColourTokens = [...new Set(Accepted.flatMap((a) => a.tokens ?? []))];

async function axeFindings(page: Page, { withCanvas = false, contrastOnly = false } = {}): Promise<Finding[]> {
  // Evaluated rather than added as a script tag, so the page's content policy does not apply.
  if (!(await page.evaluate(() => "axe" in window))) await page.evaluate(axeSource);
  return page.evaluate(async ([canvas, contrast, tokens]) => {
    const axe = (window as unknown as { axe: { run(ctx: Document, opts: object): Promise<{ violations: Array<{ id: string; impact: string | null; nodes: Array<{ target: unknown[]; failureSummary?: string }> }> }> } }).axe;
    // The shell's document canvas is the document viewer's own and is checked with it.
    const { violations } = await axe.run((canvas ? document : { exclude: [[".viewer-canvas"]] }) as unknown as Document, {
      resultTypes: ["violations"],
      // Target size (WCAG 2.2) is off in axe's defaults.
      ...(contrast ? { runOnly: { type: "rule", values: ["color-contrast"] } } : { rules: { "target-size": { enabled: true } } }),
    });
    const probe = document.createElement("span");
    document.body.append(probe);
    const tokenColours = tokens.map((name) => {
      probe.style.color = `var(${name})`;
      return [name, probe.style.color === "" ? "" : getComputedStyle(probe).color] as const;
    });
    probe.remove();
    const tokensOf = (target: unknown[]): string[] => {
      const selector = target[0];
      const el = typeof selector === "string" && target.length === 1 ? document.querySelector(selector) : null;
      if (!el) return [];
      const colour = getComputedStyle(el).color;
      return tokenColours.filter(([, value]) => value !== "" && value === colour).map(([name]) => name);
    };
    return violations
      .filter((v) => v.impact === "serious" || v.impact === "critical")
      .flatMap((v) =>
        v.nodes.map((n) => ({
          rule: v.id,
          impact: v.impact ?? "",
          target: n.target.join(" "),
          summary: (n.failureSummary ?? "").replace(/\s+/g, " "),
          tokens: v.id === "color-contrast" ? tokensOf(n.target) : [],
        })),
      );
  }, [withCanvas, contrastOnly, ColourTokens] as const);
}

function acceptedFor(value: AcceptedValue, finding: Finding, where: string): boolean {
  if (value.where && !value.where.test(where)) return false;
  if (value.target && !value.target.test(finding.target)) return false;
  if (value.tokens && !value.tokens.some((t) => finding.tokens.includes(t))) return false;
  return true;
}

function unexpected(findings: Finding[], theme: Theme, where: string): string[] {
  return findings
    .filter((f) => !Accepted.some((a) => a.rule === f.rule && a.themes.includes(theme) && acceptedFor(a, f, where)))
    .map((f) => `${where} (${theme}): ${f.rule} (${f.impact}) at ${f.target}: ${f.summary}`);
}

function themeInit(theme: Theme) {
  return async (page: Page) => {
    await page.addInitScript((t) => localStorage.setItem("quelvo.zintu.theme", t), theme);
  };
}

const viewport = { width: 1440, height: 900 };

describe("axe-core in every theme", () => {
  it.each(Themes)("%s: the login screen", { timeout: 120_000 }, async (theme) => {
    const login = await app.open({ context: { viewport, reducedMotion: "reduce" }, beforeLoad: themeInit(theme) });
    await login.page.waitForSelector(".login-card");
    expect(unexpected(await axeFindings(login.page), theme, "login")).toEqual([]);
  });
});

/** Controls a screen reader finds by their role and exact accessible name. */
type NamedControl = readonly [role: Parameters<Page["getByRole"]>[0], name: string | RegExp];

async function missingNames(page: Page, controls: readonly NamedControl[]): Promise<string[]> {
  const missing: string[] = [];
  for (const [role, name] of controls) if ((await page.getByRole(role, { name, exact: true }).count()) === 0) missing.push(`${role} "${String(name)}"`);
  return missing;
}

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

  it("text fields show a focus ring in every theme", { timeout: 120_000 }, async () => {
    // Whether an element draws a ring: an outline, or a box-shadow.
    const ring = (page: Page, selector: string) =>
      page.locator(selector).first().evaluate((el) => {
        const style = getComputedStyle(el);
        return (style.outlineStyle !== "none" && parseFloat(style.outlineWidth) > 0) || style.boxShadow !== "none";
      });
    /** [field, the element that draws its ring]. */
    const shellFields = [
      [".pres-askbox__input", ".pres-askbox"],
      [".nt3-text", ".nt3-text"],
    ] as const;
    const loginFields = [
      [".login-advanced__field >> nth=0", ".login-advanced__field >> nth=0"],
      [".login-advanced__field >> nth=1", ".login-advanced__field >> nth=1"],
    ] as const;
    const check = async (page: Page, fields: ReadonlyArray<readonly [string, string]>, snapshots: Record<Theme, ThemeSnapshot>) => {
      const rings: string[] = [];
      for (const theme of Themes) {
        await wearTheme(page, snapshots[theme]);
        for (const [field, holder] of fields) {
          await page.locator(field).first().evaluate((el) => (el as HTMLElement).blur());
          const before = await ring(page, holder);
          await page.locator(field).first().focus();
          rings.push(`${theme} ${field}: ${before ? "ring before focus" : (await ring(page, holder)) ? "ring" : "no ring"}`);
        }
      }
      return rings;
    };
    const { page } = await app.open({ route: "/notes", signedIn: true, context: { viewport, reducedMotion: "reduce" } });
    await page.locator(".nt3-item", { hasText: "Welcome" }).first().click();
    await page.waitForSelector(".nt3-text");
    const snapshots = await themeSnapshots(page);
    const expected = (fields: ReadonlyArray<readonly [string, string]>) => Themes.flatMap((t) => fields.map(([f]) => `${t} ${f}: ring`));
    expect(await check(page, shellFields, snapshots)).toEqual(expected(shellFields));

    const login = await app.open({ context: { viewport, reducedMotion: "reduce" } });
    await login.page.getByRole("button", { name: "Advanced" }).click();
    await login.page.locator(".login-advanced__field").nth(1).waitFor();
    expect(await check(login.page, loginFields, snapshots)).toEqual(expected(loginFields));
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
    expect(await page.getByRole("combobox", { name: "Command or search", exact: true }).getAttribute("aria-controls")).toBe("cmdk-listbox");
    expect(await missingNames(page, [["listbox", "Commands"]])).toEqual([]);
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

/** A signed-in meeting with an enhanced note holding one action item, made through the service. */
async function enhancedMeeting(title: string): Promise<string> {
  const MEETINGS = "/api/mobile/meetings";
  const call = async (method: string, path: string, body?: unknown) => {
    const headers: Record<string, string> = { Authorization: `Bearer ${app.service.issueTokens().access_token}` };
    if (body !== undefined) headers["Content-Type"] = "application/json";
    const res = await app.service.request(path, { method, headers, ...(body !== undefined ? { body: JSON.stringify(body) } : {}) });
    return res.json() as Promise<Record<string, unknown>>;
  };
  const { id } = (await call("POST", MEETINGS, { title, template: "default" })) as { id: string };
  await call("POST", `${MEETINGS}/${id}/transcript`, { segments: [{ speaker: "Me", text: "I'll send the agenda today.", ts: 1000 }] });
  await call("POST", `${MEETINGS}/${id}/stop`, { duration_min: 14 });
  await call("POST", `${MEETINGS}/${id}/enhance`, { llm_id: "" });
  return id;
}

/**
 * Every view and the states a person reaches in it, walked in order on one page: each step leaves
 * the page in a state that axe then checks.
 */
function viewStates(page: Page, meetingId: string): Array<[string, () => Promise<void>]> {
  const go = async (route: string, selector: string) => {
    await page.evaluate((r) => (location.hash = r), route);
    await page.waitForSelector(selector);
    await page.waitForLoadState("networkidle");
  };
  const esc = () => page.keyboard.press("Escape");
  return [
    ["home", () => page.waitForLoadState("networkidle")],
    ["palette", async () => {
      await page.locator("[data-search-button]").click();
      await page.locator(".cmdk-input").waitFor();
    }],
    ["New popover", async () => {
      await esc();
      await page.locator("[data-popover=new] > button").click();
      await page.locator("[data-popover-panel=new]").waitFor();
    }],
    ["projects", async () => {
      await esc();
      await go("#/projects", "[data-view-key=projects]");
    }],
    ["Ask with an answer", async () => {
      await go("#/ask", ".ask-model__btn:not([disabled])");
      await askQuestion(page, "Show the pricing code for the Atlas tiers");
      await page.waitForSelector(".ask-foot", { timeout: 60_000 });
    }],
    ["Presence answer", async () => {
      await page.fill(".pres-askbox__input", "What changed recently?");
      await page.press(".pres-askbox__input", "Enter");
      await page.waitForSelector(".pres-link", { timeout: 60_000 });
    }],
    ["Notes", () => go("#/notes", ".nt3-item")],
    ["Notes: note in split with tasks", async () => {
      await page.locator(".nt3-item", { hasText: "Welcome" }).first().click();
      await page.waitForSelector(".nt3-preview input[type=checkbox]");
    }],
    ["Notes: context menu", async () => {
      await page.locator(".nt3-item").first().click({ button: "right" });
      await page.waitForSelector(".w3-menu");
    }],
    ["Notes: slash menu", async () => {
      await esc();
      await page.locator(".nt3-text").click();
      await page.keyboard.press("Control+End");
      await page.keyboard.type("\n/");
      await page.waitForSelector(".nt3-slash");
    }],
    ["Files", async () => {
      await esc();
      // A source the Presence answer opened would lie under the row menu of the next state.
      if (await page.locator(".viewer-canvas").count()) await page.locator(".viewer-canvas-head button").click();
      await go("#/files", ".fl3-row");
    }],
    ["Files: row menu", async () => {
      await page.locator(".fl3-row").first().click({ button: "right" });
      await page.waitForSelector(".w3-menu");
    }],
    ["Files: preview", async () => {
      await esc();
      await page.locator(".fl3-row[data-fpath='notes']").dblclick();
      await page.locator(".fl3-row", { hasText: "Welcome" }).first().click();
      await page.waitForSelector(".fl3-preview-body");
    }],
    ["document canvas: Markdown", async () => {
      await requestDocument(page, "notes/Welcome.md");
      await page.waitForSelector(".viewer-canvas .viewer-host.is-ready", { timeout: 60_000 });
    }],
    ["document canvas: PDF", async () => {
      await requestDocument(page, "docs/field-handbook.pdf");
      await page.waitForSelector(".viewer-canvas .viewer-host.is-ready canvas, .viewer-canvas .viewer-host.is-ready .viewer-pdf-page", { timeout: 60_000 });
      // Its outline is read after the pages show; checked before, the passing "No outline" text is.
      await page.waitForSelector(".viewer-canvas .viewer-outline-row");
    }],
    ["Plan: next steps", async () => {
      await page.locator(".viewer-canvas-head button").click();
      await go("#/plan", ".pl3-step");
    }],
    ["Plan: undo toast", async () => {
      await page.locator(".pl3-step:not(.is-done)").first().getByRole("button", { name: "Mark done" }).click();
      await page.locator(".w3-toast").waitFor();
    }],
    ["Plan: drawer", async () => {
      await page.locator(".pl3-step__text").nth(1).click();
      await page.locator(".w3-drawer").waitFor();
    }],
    ["Plan: board", async () => {
      await esc();
      await page.getByRole("tab", { name: "Board" }).click();
      await page.waitForSelector(".pl3-card");
    }],
    ["Plan: timeline", async () => {
      await page.getByRole("tab", { name: "Timeline" }).click();
      await page.waitForSelector(".pl3-timeline");
    }],
    ["Plan: planner", async () => {
      await page.getByRole("tab", { name: "Planner" }).click();
      await page.waitForSelector(".pl3-dayrow, .pl3-pool");
    }],
    ["Plan: risks", async () => {
      await page.getByRole("tab", { name: "Risks" }).click();
      await page.waitForSelector(".pl3-risk");
    }],
    ["Lists: library", () => go("#/lists", ".ls3-card")],
    ["Lists: grid", async () => {
      await page.locator(".ls3-card", { hasText: "Vendors" }).click();
      await page.waitForSelector("tbody tr.ls3-row");
    }],
    ["Lists: column dialog", async () => {
      await page.getByRole("button", { name: "Column", exact: true }).click();
      await page.getByRole("dialog").waitFor();
    }],
    ["Memory", async () => {
      await esc();
      await go("#/sessions", ".mm3-card");
    }],
    ["Memory: session detail", async () => {
      await page.locator(".mm3-card").first().click();
      await page.locator(".mm3-detail").waitFor();
    }],
    ["Memory: organisation", async () => {
      await page.getByRole("tab", { name: "Organization" }).click();
      await page.waitForLoadState("networkidle");
    }],
    ["Reports", () => go("#/reports", ".rp3-risks")],
    ["Reports: AI report", async () => {
      await page.getByRole("button", { name: "Generate report" }).click();
      await page.getByRole("button", { name: "Save to vault" }).waitFor({ timeout: 60_000 });
    }],
    ["Meetings", () => go("#/meetings", ".dm-row")],
    ["Meetings: brief", async () => {
      await page.getByRole("button", { name: "Prepare with a brief" }).click();
      await page.locator(".dm-brief-rail").waitFor();
      await page.waitForLoadState("networkidle");
    }],
    ["Meetings: meeting note", () => go(`#/meetings?id=${meetingId}`, ".dm-note-md")],
    ["Meetings: live capture", async () => {
      await page.locator(".dm-post-top").getByRole("button", { name: "Meetings" }).click();
      await page.waitForSelector(".dm-starter");
      await page.fill(".dm-title-input", "Accessibility sync");
      await page.click('.dm-starter button:has-text("Start capture")');
      await page.waitForSelector(".dm-live");
      await page.waitForFunction(() => !!window.__quelvoFakes?.speech?.active(), undefined, { timeout: 20_000 });
      await page.evaluate(() => window.__quelvoFakes!.speech!.say("We ship on Friday."));
      await page.locator(".dm-seg-line", { hasText: "We ship on Friday." }).waitFor();
    }],
  ];
}

interface ThemeSnapshot {
  dataTheme: string | null;
  zintuTheme: string | null;
  style: string;
}

/** What the theme engine writes on the root element for each theme, chosen once through the appearance popover. */
async function themeSnapshots(page: Page): Promise<Record<Theme, ThemeSnapshot>> {
  const snapshots = {} as Record<Theme, ThemeSnapshot>;
  await page.locator("[data-popover=theme] > button").click();
  const panel = page.locator("[data-popover-panel=theme]");
  for (const theme of [...Themes.slice(1), Themes[0]]) {
    await panel.getByRole("button", { name: new RegExp(`^\\s*${theme}\\s*$`, "i") }).click();
    await page.waitForFunction((t) => document.documentElement.getAttribute("data-zintu-theme") === t, theme);
    snapshots[theme] = await page.evaluate(() => {
      const root = document.documentElement;
      return { dataTheme: root.getAttribute("data-theme"), zintuTheme: root.getAttribute("data-zintu-theme"), style: root.style.cssText };
    });
  }
  await page.keyboard.press("Escape");
  return snapshots;
}

function wearTheme(page: Page, snapshot: ThemeSnapshot): Promise<void> {
  return page.evaluate((s) => {
    const root = document.documentElement;
    root.setAttribute("data-theme", s.dataTheme ?? "dark");
    root.setAttribute("data-zintu-theme", s.zintuTheme ?? "dark");
    root.style.cssText = s.style;
  }, snapshot);
}

describe("axe-core over every view", () => {
  // One page walks every state once; in each state the four themes are put on in turn. Only
  // contrast depends on the theme, so the other rules run in the first theme only.
  it("every state of every view in the four themes, the document canvas included", { timeout: 600_000 }, async () => {
    const meetingId = await enhancedMeeting("Launch review");
    const { page } = await app.open({
      route: "/home",
      signedIn: true,
      context: { viewport, reducedMotion: "reduce" },
      beforeLoad: (p) => installFakes(p, ["speechRecognition", "mediaDevices"]),
    });
    page.on("dialog", (d) => void d.dismiss());
    await page.waitForSelector("[data-app-shell] .pres-askbox__input");
    const snapshots = await themeSnapshots(page);
    const problems: string[] = [];
    // Every serious or critical node, accepted ones included, for AXE_DUMP's tally per theme.
    const everyFinding: string[] = [];
    for (const [name, enter] of viewStates(page, meetingId)) {
      try {
        await enter();
      } catch (err) {
        await saveScreenshot(page, "/tmp/shots-a11y", name.replace(/\W+/g, "-"));
        throw new Error(`${name}: ${String(err)}`);
      }
      for (const theme of Themes) {
        await wearTheme(page, snapshots[theme]);
        const findings = await axeFindings(page, { withCanvas: true, contrastOnly: theme !== Themes[0] });
        everyFinding.push(...findings.map((f) => [theme, name, f.rule, f.target, f.tokens.join(","), f.summary].join("\t")));
        problems.push(...unexpected(findings, theme, name));
      }
      await wearTheme(page, snapshots[Themes[0]]);
    }
    if (process.env.AXE_DUMP) {
      writeFileSync("/tmp/axe-walk.txt", problems.join("\n") + "\n");
      const tally = Themes.map((t) => `${t} ${everyFinding.filter((line) => line.startsWith(`${t}\t`)).length}`);
      writeFileSync("/tmp/axe-walk-all.tsv", [`# serious/critical nodes: ${tally.join(" ")}`, ...everyFinding].join("\n") + "\n");
    }
    expect(problems).toEqual([]);
  });
});

const activeMatches = (page: Page, selector: string) => page.evaluate((s) => !!document.activeElement?.matches(s), selector);

describe("keyboard in the workspace views", () => {
  it("Notes and Files menus open from the keyboard, move by arrows and close by Tab; Files sorts by keyboard", { timeout: 120_000 }, async () => {
    const { page } = await app.open({ route: "/notes", signedIn: true, context: { viewport } });
    await page.waitForSelector(".nt3-item");
    await page.locator(".nt3-item__open").first().focus();
    await page.keyboard.press("Shift+F10");
    await page.locator(".w3-menu").waitFor();
    await expect.poll(() => focused(page)).toBe("Open");
    await page.keyboard.press("ArrowDown");
    expect(await focused(page)).toBe("Copy path");
    await page.keyboard.press("End");
    expect(await focused(page)).toBe("Delete");
    await page.keyboard.press("Tab");
    await page.locator(".w3-menu").waitFor({ state: "detached" });
    expect(await activeMatches(page, ".nt3-item__open")).toBe(true);

    // The slash menu names its highlighted entry through the text field that keeps the focus.
    await page.locator(".nt3-item__open").first().click();
    await page.locator(".nt3-text").click();
    // The menu opens at the caret: keep the pointer off it, or hovering picks an entry.
    await page.mouse.move(0, 0);
    await page.keyboard.press("Control+End");
    await page.keyboard.type("\n/");
    await page.waitForSelector(".nt3-slash");
    const active = () => page.locator(".nt3-text").getAttribute("aria-activedescendant");
    const first = await active();
    expect(await page.locator(`#${first}`).getAttribute("aria-selected")).toBe("true");
    await page.keyboard.press("ArrowDown");
    expect(await active()).not.toBe(first);
    await page.keyboard.press("Escape");
    expect(await active()).toBeNull();

    await page.evaluate(() => (location.hash = "#/files"));
    await page.waitForSelector(".fl3-row");
    const nameHeader = page.locator(".fl3-table th", { hasText: "Name" });
    const before = await nameHeader.getAttribute("aria-sort");
    await nameHeader.getByRole("button").focus();
    await page.keyboard.press("Enter");
    await expect.poll(() => nameHeader.getAttribute("aria-sort")).not.toBe(before);
    await page.locator(".fl3-row").first().click();
    await page.keyboard.press("Shift+F10");
    await page.locator(".w3-menu").waitFor();
    await expect.poll(() => focused(page)).toBe("Open in viewer");
    await page.keyboard.press("Escape");
    await page.locator(".w3-menu").waitFor({ state: "detached" });

    // Moving the selection from the focused list names the selected row to it.
    await page.locator(".fl3-listwrap").focus();
    await page.keyboard.press("ArrowDown");
    const selected = page.locator(".fl3-row.is-sel");
    await expect.poll(() => selected.count()).toBe(1);
    await expect.poll(() => page.locator(".fl3-listwrap").getAttribute("aria-activedescendant")).toBe(await selected.getAttribute("id"));
    expect(await page.locator(".fl3-listwrap").getAttribute("aria-activedescendant")).not.toBeNull();
  });

  it("the document canvas: tabs close by Enter, the scroll area and resizer take the focus, closing gives the focus back", { timeout: 120_000 }, async () => {
    const { page } = await app.open({ route: "/files", signedIn: true, context: { viewport } });
    await page.waitForSelector(".fl3-row[data-fpath='notes']");
    await page.locator(".fl3-row[data-fpath='notes']").dblclick();
    await page.locator(".fl3-row", { hasText: "Welcome" }).first().click();
    await requestDocument(page, "notes/Welcome.md");
    await requestDocument(page, "docs/field-handbook.pdf");
    await page.waitForSelector(".viewer-canvas .viewer-host.is-ready", { timeout: 60_000 });
    const search = page.locator(".fl3-search input");

    const host = page.locator(".viewer-canvas .viewer-host");
    await host.focus();
    expect(await activeMatches(page, ".viewer-host")).toBe(true);
    const resizer = page.locator(".resizer-canvas");
    await resizer.focus();
    const width = Number(await resizer.getAttribute("aria-valuenow"));
    await page.keyboard.press("ArrowLeft");
    await expect.poll(async () => Number(await resizer.getAttribute("aria-valuenow"))).toBe(width + 16);

    expect(await page.locator(".viewer-tab").count()).toBe(2);
    await page.locator(".viewer-tab-close").last().focus();
    await page.keyboard.press("Enter");
    await expect.poll(() => page.locator(".viewer-tab").count()).toBe(1);
    await page.locator(".viewer-tab").first().focus();
    await page.keyboard.press("Delete");
    await expect.poll(() => page.locator(".viewer-tab").count()).toBe(0);

    await page.locator(".viewer-canvas-head button").click();
    await page.locator(".viewer-canvas").waitFor({ state: "detached" });
    // Opened while the search field has the focus, the canvas gives it back there when closed.
    await search.focus();
    await requestDocument(page, "notes/Welcome.md");
    await page.locator(".viewer-canvas-head button").focus();
    await page.keyboard.press("Enter");
    await page.locator(".viewer-canvas").waitFor({ state: "detached" });
    await expect.poll(() => activeMatches(page, ".fl3-search input")).toBe(true);

    // With no room beside the view the canvas lies over it: the view is inert, the focus is in the
    // canvas and Tab never reaches the view; Escape from outside the canvas closes it, focus back.
    await page.setViewportSize({ width: 1000, height: 800 });
    await requestDocument(page, "notes/Welcome.md");
    await page.locator(".viewer-canvas.is-overlay").waitFor();
    expect(await page.locator("main[data-view-key]").evaluate((el) => (el as HTMLElement).inert)).toBe(true);
    await expect.poll(() => focusInside(page, ".viewer-canvas")).toBe(true);
    for (let i = 0; i < 24; i++) {
      await page.keyboard.press(i % 6 === 5 ? "Shift+Tab" : "Tab");
      expect(await focusInside(page, "main[data-view-key]")).toBe(false);
    }
    await page.locator("[data-app-shell] header button").first().focus();
    await page.keyboard.press("Escape");
    await page.locator(".viewer-canvas").waitFor({ state: "detached" });
    expect(await page.locator("main[data-view-key]").evaluate((el) => (el as HTMLElement).inert)).toBe(false);
    expect(await activeMatches(page, ".fl3-search input")).toBe(true);
  });

  it("Plan: the drawer keeps Tab inside, Control+Z undoes, pool cards and Timeline lines move from the keyboard", { timeout: 150_000 }, async () => {
    const day = (n: number) => {
      const d = new Date(`${new Date().toISOString().slice(0, 10)}T00:00:00Z`);
      d.setUTCDate(d.getUTCDate() + n);
      return d.toISOString().slice(0, 10);
    };
    mkdirSync(join(app.service.vaultDir, "planner"), { recursive: true });
    writeFileSync(join(app.service.vaultDir, "planner", `${day(0)}.md`), `# Plan — ${day(0)}\n\n- [ ] Keyboard line\n`);
    writeFileSync(join(app.service.vaultDir, "planner", `${day(1)}.md`), "");
    const { page } = await app.open({ route: "/plan", signedIn: true, context: { viewport, reducedMotion: "reduce" } });
    await page.waitForSelector(".pl3-step");

    await page.locator(".pl3-step__text").first().click();
    await page.locator(".w3-drawer").waitFor();
    for (let i = 0; i < 8; i++) {
      await page.keyboard.press(i % 3 === 2 ? "Shift+Tab" : "Tab");
      expect(await focusInside(page, ".w3-drawer")).toBe(true);
    }
    await page.keyboard.press("Escape");
    await page.locator(".w3-drawer").waitFor({ state: "detached" });

    const row = page.locator(".pl3-step:not(.is-done)").first();
    const text = await row.locator(".pl3-step__text").textContent();
    await row.getByRole("button", { name: "Mark done" }).click();
    await page.locator(".w3-toast").getByRole("button", { name: "Undo" }).waitFor();
    app.service.clearLog();
    await page.locator("body").focus();
    await page.keyboard.press("Control+z");
    await expect.poll(() => app.service.requests("/api/mobile/nextsteps").filter((r) => r.method !== "GET").length).toBe(1);
    expect(JSON.parse(app.service.requests("/api/mobile/nextsteps").find((r) => r.method !== "GET")!.body)).toMatchObject({ checked: false });
    await page.locator(".pl3-step", { hasText: text ?? "" }).first().locator(".w3-check:not(.is-on)").waitFor();

    await page.getByRole("tab", { name: "Planner" }).click();
    const card = page.locator(".pl3-pool .pl3-card").first();
    const cardText = (await card.locator(".pl3-card__text").textContent()) ?? "";
    app.service.clearLog();
    await card.focus();
    await page.keyboard.press("Enter");
    await page.locator(".pl3-dayrow", { hasText: cardText }).waitFor();
    await expect
      .poll(() => app.service.requests(`/api/mobile/planner/${day(0)}`).find((r) => r.method === "PUT")?.body ?? "")
      .toContain(cardText);

    await page.getByRole("tab", { name: "Timeline" }).click();
    const line = page.locator(`.pl3-lane[data-day="${day(0)}"] .pl3-chip`, { hasText: "Keyboard line" });
    await line.locator(".w3-check").focus();
    app.service.clearLog();
    await page.keyboard.press("Shift+ArrowRight");
    await page.locator(`.pl3-lane[data-day="${day(1)}"] .pl3-chip`, { hasText: "Keyboard line" }).waitFor();
    const puts = () => app.service.requests("/api/mobile/planner/").filter((r) => r.method === "PUT").map((r) => r.path);
    await expect.poll(puts).toEqual([`/api/mobile/planner/${day(1)}`, `/api/mobile/planner/${day(0)}`]);
    await expect.poll(() => focusInside(page, `.pl3-lane[data-day="${day(1)}"]`)).toBe(true);
  });

  describe("the focus lands on what the action left behind", () => {
    /** The focused element's role and accessible name (its label, else its text), and the planner row it sits in. */
    const focused = (page: Page) =>
      page.evaluate(() => {
        const el = document.activeElement as HTMLElement | null;
        if (!el || el === document.body) return { role: "body", name: "", row: null, item: null };
        const role = el.getAttribute("role") ?? (el.tagName === "BUTTON" ? "button" : /^H[1-6]$/.test(el.tagName) ? "heading" : el.tagName.toLowerCase());
        const name = (el.getAttribute("aria-label") ?? el.textContent ?? "").trim();
        // The list item it stands for: a note, or the file row a focused table names as active.
        const activeRow = el.getAttribute("aria-activedescendant");
        const item = el.closest<HTMLElement>("[data-path]")?.dataset.path ?? (activeRow ? document.getElementById(activeRow)?.dataset.fpath : undefined) ?? null;
        return { role, name, row: el.closest(".pl3-dayrow")?.querySelector(".pl3-dayrow__text")?.textContent ?? null, item };
      });
    const viewerWith = async (paths: string[]) => {
      const { page } = await app.open({ route: "/home", signedIn: true, context: { viewport } });
      await page.waitForSelector("[data-app-shell]");
      for (const path of paths) await requestDocument(page, path);
      await expect.poll(() => page.locator(".viewer-tab").count()).toBe(paths.length);
      return page;
    };
    const tab = (page: Page, name: string) => page.getByRole("tab", { name, exact: true });
    const closeButton = (page: Page, name: string) => page.getByRole("button", { name: `Close ${name}`, exact: true });
    const three = ["notes/Welcome.md", "data/budget-2026.csv", "data/team-roster.tsv"];
    const today = new Date().toISOString().slice(0, 10);

    const plannerWith = async (lines: string[]) => {
      mkdirSync(join(app.service.vaultDir, "planner"), { recursive: true });
      writeFileSync(join(app.service.vaultDir, "planner", `${today}.md`), `# Plan — ${today}\n\n${lines.map((l) => `- [ ] ${l}\n`).join("")}`);
      const { page } = await app.open({ route: "/plan", signedIn: true, context: { viewport } });
      await page.getByRole("tab", { name: "Planner" }).click();
      await page.locator(".pl3-dayrow", { hasText: lines.at(-1) }).waitFor();
      return page;
    };
    const pressUndo = async (page: Page) => {
      const undo = page.locator(".w3-toast").getByRole("button", { name: "Undo" });
      await undo.focus();
      await page.keyboard.press("Enter");
    };
    /** Deletes by the item's menu (Shift+F10, End, Enter) and the confirmation's Delete. */
    const deleteByMenu = async (page: Page) => {
      await page.keyboard.press("Shift+F10");
      await page.locator(".w3-menu").waitFor();
      await page.keyboard.press("End");
      await page.keyboard.press("Enter");
      await page.locator(".zu-confirm__ok").click();
    };
    const focusNotes = ["a-first", "b-second", "c-third"];

    it.each<[string, () => Promise<Page>, (page: Page) => Promise<void>, { role: string; name?: string | RegExp; row?: string; item?: string }]>([
      ["Enter on a middle tab's close: the tab that takes its place", () => viewerWith(three), async (page) => {
        await closeButton(page, "budget-2026.csv").focus();
        await page.keyboard.press("Enter");
      }, { role: "tab", name: "team-roster.tsv" }],
      ["Space on the last tab's close: the tab before it", () => viewerWith(three), async (page) => {
        await closeButton(page, "team-roster.tsv").focus();
        await page.keyboard.press(" ");
      }, { role: "tab", name: "budget-2026.csv" }],
      ["Delete on the first tab: the tab that takes its place", () => viewerWith(three), async (page) => {
        await tab(page, "Welcome.md").focus();
        await page.keyboard.press("Delete");
      }, { role: "tab", name: "budget-2026.csv" }],
      ["a click on the only tab's close: the canvas's next control", () => viewerWith(["notes/Welcome.md"]), async (page) => {
        await closeButton(page, "Welcome.md").click();
      }, { role: "button", name: "Close canvas" }],
      // The local assistant's reports have no heading: the report itself takes the focus.
      ["Generate report: the report", async () => {
        const { page } = await app.open({ route: "/reports", signedIn: true, context: { viewport } });
        return page;
      }, async (page) => {
        await page.getByRole("button", { name: "Generate report" }).focus();
        await page.keyboard.press("Enter");
        await page.getByRole("button", { name: "Save to vault" }).waitFor({ timeout: 60_000 });
      }, { role: "region", name: "Generated report" }],
      ["Move down, twice by keys: the moved item's Move down", async () => {
        mkdirSync(join(app.service.vaultDir, "planner"), { recursive: true });
        writeFileSync(join(app.service.vaultDir, "planner", `${today}.md`), `# Plan — ${today}\n\n- [ ] First\n- [ ] Second\n- [ ] Third\n`);
        const { page } = await app.open({ route: "/plan", signedIn: true, context: { viewport } });
        await page.getByRole("tab", { name: "Planner" }).click();
        await page.locator(".pl3-dayrow", { hasText: "Third" }).waitFor();
        return page;
      }, async (page) => {
        await page.locator(".pl3-dayrow", { hasText: "First" }).getByRole("button", { name: "Move down" }).focus();
        await page.keyboard.press("Enter");
        await page.keyboard.press("Enter");
        await expect.poll(() => page.locator(".pl3-dayrow__text").allTextContents()).toEqual(["Second", "Third", "First"]);
        await expect
          .poll(() => app.service.requests(`/api/mobile/planner/${today}`).filter((r) => r.method === "PUT").at(-1)?.body ?? "")
          .toContain("- [ ] Second\n- [ ] Third\n- [ ] First");
      }, { role: "button", name: "Move down: First", row: "First" }],
      ["planner Delete: the item that took its place", () => plannerWith(["First", "Second", "Third"]), async (page) => {
        await page.locator(".pl3-dayrow", { hasText: "Second" }).getByRole("button", { name: "Delete" }).focus();
        await page.keyboard.press("Enter");
      }, { role: "button", name: "Delete: Third", row: "Third" }],
      ["Undo by Enter after a planner Delete: the restored item", () => plannerWith(["First", "Second", "Third"]), async (page) => {
        await page.locator(".pl3-dayrow", { hasText: "Third" }).getByRole("button", { name: "Delete" }).focus();
        await page.keyboard.press("Enter");
        await pressUndo(page);
        await page.locator(".pl3-dayrow", { hasText: "Third" }).waitFor();
      }, { role: "button", name: "Delete: Third", row: "Third" }],
      ["Undo by Enter after Mark done: the item", async () => {
        const { page } = await app.open({ route: "/plan", signedIn: true, context: { viewport } });
        await page.locator(".pl3-step:not(.is-done)").first().waitFor();
        return page;
      }, async (page) => {
        await page.locator(".pl3-step:not(.is-done)").first().getByRole("button", { name: "Mark done" }).click();
        await pressUndo(page);
      }, { role: "button", name: /^Mark done: / }],
      ["a note deleted from its menu: the note that took its place", async () => {
        mkdirSync(join(app.service.vaultDir, "notes", "focus"), { recursive: true });
        for (const name of focusNotes) writeFileSync(join(app.service.vaultDir, "notes", "focus", `${name}.md`), `# ${name}\n`);
        const { page } = await app.open({ route: "/notes?path=notes/focus/a-first.md", signedIn: true, context: { viewport } });
        await page.locator(".nt3-item", { hasText: "c-third" }).waitFor();
        return page;
      }, async (page) => {
        await page.locator(".nt3-item", { hasText: "b-second" }).locator(".nt3-item__open").focus();
        await deleteByMenu(page);
        await page.locator(".nt3-item", { hasText: "b-second" }).waitFor({ state: "detached" });
      }, { role: "button", item: "notes/focus/c-third.md" }],
      ["a file deleted from its menu: the file table, on the row that took its place", async () => {
        mkdirSync(join(app.service.vaultDir, "focus-files"), { recursive: true });
        for (const name of focusNotes) writeFileSync(join(app.service.vaultDir, "focus-files", `${name}.txt`), name);
        const { page } = await app.open({ route: "/files", signedIn: true, context: { viewport } });
        await page.locator(".fl3-row[data-fpath='focus-files']").dblclick();
        await page.locator(".fl3-row", { hasText: "c-third" }).waitFor();
        return page;
      }, async (page) => {
        await page.locator(".fl3-row", { hasText: "b-second" }).click();
        await page.locator(".fl3-listwrap").focus();
        await deleteByMenu(page);
        await page.locator(".fl3-row", { hasText: "b-second" }).waitFor({ state: "detached" });
      }, { role: "group", name: "Files", item: "focus-files/c-third.txt" }],
    ])("%s", { timeout: 120_000 }, async (_label, open, act, expected) => {
      const page = await open();
      await act(page);
      const { name, ...where } = expected;
      await expect.poll(() => focused(page)).toMatchObject(where);
      if (name instanceof RegExp) expect((await focused(page)).name).toMatch(name);
      else if (name !== undefined) expect((await focused(page)).name).toBe(name);
    });
  });

  it("the Lists column dialog keeps Tab inside and gives the focus back", { timeout: 90_000 }, async () => {
    const { page } = await app.open({ route: "/lists", signedIn: true, context: { viewport } });
    await page.locator(".ls3-card", { hasText: "Vendors" }).click();
    await page.waitForSelector("tbody tr.ls3-row");
    const opener = page.getByRole("button", { name: "Column", exact: true });
    await opener.focus();
    await page.keyboard.press("Enter");
    await page.getByRole("dialog", { name: "New column" }).waitFor();
    for (let i = 0; i < 16; i++) {
      await page.keyboard.press(i % 5 === 4 ? "Shift+Tab" : "Tab");
      expect(await focusInside(page, ".ls3-dialog")).toBe(true);
    }
    await page.keyboard.press("Escape");
    await expect.poll(() => page.getByRole("dialog").count()).toBe(0);
    expect(await opener.evaluate((el) => el === document.activeElement)).toBe(true);

    // The grid's way out: Escape leaves a cell to the grid, from which Tab goes past the grid and
    // Shift+Tab before it, back to the toolbar and its Column button.
    const grid = page.locator(".ls3-gridwrap");
    const cell = page.locator("[data-cell='0:0']");
    await cell.focus();
    await page.keyboard.type("x");
    await page.keyboard.press("Escape");
    expect(await activeMatches(page, ".ls3-gridwrap")).toBe(true);
    await page.keyboard.press("Tab");
    expect(await activeMatches(page, ".ls3-addrow")).toBe(true);
    await grid.focus();
    await page.keyboard.press("Shift+Tab");
    expect(await focusInside(page, ".ls3-gridwrap")).toBe(false);
    expect(await focusInside(page, ".ls3-editor")).toBe(true);
    for (let i = 0; i < 12 && !(await opener.evaluate((el) => el === document.activeElement)); i++) await page.keyboard.press("Shift+Tab");
    expect(await opener.evaluate((el) => el === document.activeElement)).toBe(true);

    // Each column's edit button names its column; a date cell's name holds the date it shows.
    const listNames: NamedControl[] = [
      ["button", "Edit column Vendor"],
      ["button", "Edit column Monthly cost"],
      ["button", "Edit column Active"],
    ];
    expect(await missingNames(page, listNames)).toEqual([]);
    await page.locator(".ls3-toolbar").getByRole("button", { name: "Lists", exact: true }).click();
    await page.locator(".ls3-card", { hasText: "Reading list" }).click();
    const date = page.locator(".ls3-datebtn").first();
    await date.waitFor();
    const shown = (await date.textContent()) ?? "";
    expect(shown).not.toBe("");
    expect(await missingNames(page, [["button", `Due, row 1: ${shown}`]])).toEqual([]);
  });
});

/** A widget whose role promises arrow keys: how to reach it, its items, and where each key leaves the focus. */
interface ArrowWidget {
  name: string;
  /** Shows the widget and puts the focus on the item that holds its Tab stop. */
  reach: (page: Page) => Promise<void>;
  container: string;
  item: string;
  /** The attribute that marks the chosen item, where the widget has one. */
  chosenBy?: "aria-selected" | "aria-checked";
  /** The key, then the index of the item that has the focus after it and, where there is one, of the chosen item. */
  keys: [key: string, focused: number, chosen?: number][];
  /** What the widget does with its choice, checked on the service where it writes. */
  after?: (page: Page) => Promise<void>;
}

/** Where the focus is among a widget's items, which one is chosen, and how many of them Tab stops at. */
const widgetState = (page: Page, widget: ArrowWidget) =>
  page.evaluate(
    ([container, item, chosenBy]) => {
      const items = [...document.querySelector(container)!.querySelectorAll<HTMLElement>(item)];
      return {
        focused: items.indexOf(document.activeElement as HTMLElement),
        chosen: chosenBy ? items.findIndex((el) => el.getAttribute(chosenBy) === "true") : undefined,
        tabStops: items.filter((el) => el.tabIndex >= 0).length,
      };
    },
    [widget.container, widget.item, widget.chosenBy] as const,
  );

const go = (page: Page, route: string) => page.evaluate((r) => (location.hash = `#${r}`), route);

const arrowWidgets: ArrowWidget[] = [
  {
    name: "Plan's mode tabs choose the tab the arrows reach",
    reach: async (page) => {
      await go(page, "/plan");
      await page.getByRole("tab", { name: "Risks" }).waitFor();
      await page.getByRole("tab", { name: "List" }).focus();
    },
    container: ".pl3 [role=tablist]",
    item: "[role=tab]",
    chosenBy: "aria-selected",
    // List, Board, Timeline, Planner, Risks
    keys: [["ArrowRight", 1, 1], ["ArrowRight", 2, 2], ["ArrowLeft", 1, 1], ["End", 4, 4], ["ArrowRight", 0, 0], ["ArrowLeft", 4, 4], ["Home", 0, 0]],
    after: async (page) => {
      await page.keyboard.press("ArrowRight");
      await page.locator(".pl3-board, .pl3 .w3-empty").first().waitFor();
    },
  },
  {
    name: "Memory's scope tabs choose the scope the arrows reach",
    reach: async (page) => {
      await go(page, "/sessions");
      await page.getByRole("tab", { name: "Mine" }).waitFor();
      await page.getByRole("tab", { name: "Mine" }).focus();
    },
    container: ".mm3 [role=tablist]",
    item: "[role=tab]",
    chosenBy: "aria-selected",
    // Mine, Projects, Organization
    keys: [["ArrowRight", 1, 1], ["End", 2, 2], ["ArrowRight", 0, 0], ["ArrowLeft", 2, 2], ["Home", 0, 0]],
  },
  {
    name: "the viewer's tabs show the tab the arrows reach, and Delete closes it",
    reach: async (page) => {
      for (const path of ["notes/Welcome.md", "data/budget-2026.csv", "data/team-roster.tsv"]) await requestDocument(page, path);
      await expect.poll(() => page.locator(".viewer-tab").count()).toBe(3);
      await page.getByRole("tab", { name: "Welcome.md", exact: true }).click();
    },
    container: ".viewer-canvas [role=tablist]",
    item: "[role=tab]",
    chosenBy: "aria-selected",
    // Welcome.md, budget-2026.csv, team-roster.tsv
    keys: [["ArrowRight", 1, 1], ["End", 2, 2], ["ArrowRight", 0, 0], ["ArrowLeft", 2, 2], ["Home", 0, 0]],
    after: async (page) => {
      // Of the close buttons only the shown tab's is a Tab stop.
      expect(await page.locator(".viewer-tab-close").evaluateAll((els) => els.filter((el) => (el as HTMLElement).tabIndex >= 0).length)).toBe(1);
      await page.keyboard.press("Delete");
      await expect.poll(() => page.locator(".viewer-tab").count()).toBe(2);
      // The focus rests on a tab, which holds the list's one Tab stop.
      expect(await activeMatches(page, "[role=tab][tabindex='0']")).toBe(true);
      expect(await page.locator(".viewer-canvas [role=tab][tabindex='0']").count()).toBe(1);
      await page.locator(".viewer-canvas-head button").click();
    },
  },
  {
    name: "the Notes formatting toolbar moves along its buttons",
    reach: async (page) => {
      await go(page, "/notes");
      await page.locator(".nt3-item__open").first().click();
      await page.locator(".nt3-toolbar__btn:not([disabled])").first().waitFor();
      await page.locator(".nt3-toolbar__btn[aria-label='Heading']").focus();
    },
    container: ".nt3-toolbar",
    item: ".nt3-toolbar__btn",
    // Heading, Bold, Italic, Bullet list, Checkbox, Link, Table, Code
    keys: [["ArrowRight", 1], ["ArrowRight", 2], ["ArrowLeft", 1], ["Home", 0], ["ArrowLeft", 7], ["End", 7], ["ArrowRight", 0]],
  },
  {
    name: "the sidebar's model list moves by Up/Down/Home/End, chooses on Enter and closes on Escape",
    reach: async (page) => {
      await page.waitForFunction(() => document.querySelector(".pres-model__name")?.textContent !== "Default model");
      await page.locator(".pres-model__btn").focus();
      await page.keyboard.press("Enter");
      await page.locator(".pres-model__pop").waitFor();
    },
    container: ".pres-model__pop",
    item: "[role=option]",
    chosenBy: "aria-selected",
    // the four models of the local registry; moving does not choose
    keys: [["ArrowDown", 1, 0], ["ArrowDown", 2, 0], ["End", 3, 0], ["ArrowDown", 0, 0], ["ArrowUp", 3, 0], ["Home", 0, 0], ["ArrowDown", 1, 0]],
    after: async (page) => {
      const onButton = () => page.evaluate(() => !!document.activeElement?.classList.contains("pres-model__btn"));
      await page.keyboard.press("Enter");
      await page.locator(".pres-model__pop").waitFor({ state: "detached" });
      expect(await onButton()).toBe(true);
      expect(await page.locator(".pres-model__name").textContent()).toBe("gemini-1.5-pro");
      expect(await page.evaluate(() => localStorage.getItem("quelvo.ask.llm"))).toBe("long-reader");
      await page.keyboard.press("Enter");
      await page.locator(".pres-model__pop").waitFor();
      expect(await page.evaluate(() => document.activeElement?.textContent)).toContain("gemini-1.5-pro");
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("Escape");
      await page.locator(".pres-model__pop").waitFor({ state: "detached" });
      expect(await onButton()).toBe(true);
      expect(await page.locator(".pres-model__name").textContent()).toBe("gemini-1.5-pro");
    },
  },
  {
    name: "the column dialog's types check the type the arrows reach",
    reach: async (page) => {
      await go(page, "/lists?id=vendors");
      await page.waitForSelector("tbody tr.ls3-row");
      await page.getByRole("button", { name: "Column", exact: true }).click();
      await page.getByRole("dialog", { name: "New column" }).waitFor();
      // From the name field, Tab lands on the checked type.
      await page.keyboard.press("Tab");
    },
    container: ".ls3-dialog [role=radiogroup]",
    item: "[role=radio]",
    chosenBy: "aria-checked",
    // Text, Number, Money, Date, Checkbox, Select, URL
    keys: [["ArrowRight", 1, 1], ["ArrowDown", 2, 2], ["ArrowUp", 1, 1], ["ArrowLeft", 0, 0], ["ArrowLeft", 6, 6], ["Home", 0, 0], ["End", 6, 6], ["ArrowRight", 0, 0]],
    after: async (page) => {
      await page.keyboard.press("ArrowRight");
      await page.keyboard.press("Shift+Tab");
      await page.keyboard.type("Hours");
      await page.keyboard.press("Enter");
      await expect
        .poll(() => readFileSync(join(app.service.vaultDir, "lists", "vendors.md"), "utf8"), { timeout: 10_000 })
        .toContain("  - {name: Hours, type: number}\n");
    },
  },
];

describe("arrow keys in composite widgets", () => {
  it("tabs, toolbars, list boxes and radio groups move by arrows with one Tab stop; list columns move and resize by keys", { timeout: 150_000 }, async () => {
    const { page } = await app.open({ route: "/home", signedIn: true, context: { viewport, reducedMotion: "reduce" } });
    for (const widget of arrowWidgets) {
      await widget.reach(page);
      const start = await widgetState(page, widget);
      expect(start.focused, widget.name).toBe(0);
      for (const [key, focused, chosen] of widget.keys) {
        await page.keyboard.press(key);
        const state = await widgetState(page, widget);
        expect({ key, ...state }, widget.name).toEqual({ key, focused, chosen, tabStops: 1 });
      }
      await widget.after?.(page);
    }

    // Columns: Alt+Shift with an arrow moves the focused header's column, written to the file as a drag writes it;
    // the focusable resize handle takes Left/Right. The focus follows the column.
    mkdirSync(join(app.service.vaultDir, "lists"), { recursive: true });
    const file = join(app.service.vaultDir, "lists", "keys.md");
    writeFileSync(file, "---\nlist: Keys\ncolumns:\n  - {name: Alpha, type: text}\n  - {name: Beta, type: number}\n  - {name: Gamma, type: checkbox}\n---\n| Alpha | Beta | Gamma |\n| --- | --- | --- |\n| x | 1 | true |\n");
    await go(page, "/lists?id=keys");
    await page.waitForSelector("tbody tr.ls3-row");
    const names = () => page.locator(".ls3-headname").allTextContents();
    const focusedColumn = () => page.evaluate(() => document.activeElement?.closest("th")?.querySelector(".ls3-headname")?.textContent);
    await page.locator(".ls3-headname", { hasText: "Alpha" }).focus();
    await page.keyboard.press("Alt+Shift+ArrowRight");
    await page.keyboard.press("Alt+Shift+ArrowRight");
    expect(await names()).toEqual(["Beta", "Gamma", "Alpha"]);
    expect(await focusedColumn()).toBe("Alpha");
    await expect.poll(() => readFileSync(file, "utf8"), { timeout: 10_000 }).toContain("| Beta | Gamma | Alpha |\n| --- | --- | --- |\n| 1 | true | x |\n");
    expect(readFileSync(file, "utf8")).toContain("  - {name: Beta, type: number}\n  - {name: Gamma, type: checkbox}\n  - {name: Alpha, type: text}\n");

    const handle = page.getByRole("separator", { name: "Resize Alpha" });
    const width = async () => ({
      value: Number(await handle.getAttribute("aria-valuenow")),
      drawn: Math.round((await page.locator("th.ls3-head", { hasText: "Alpha" }).boundingBox())!.width),
    });
    await handle.focus();
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowLeft");
    expect(await width()).toEqual({ value: 180, drawn: 180 });
    // The width moves with its column, and the focus stays on the moved column's handle.
    await page.keyboard.press("Alt+Shift+Home");
    expect(await names()).toEqual(["Alpha", "Beta", "Gamma"]);
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Resize Alpha");
    expect(await width()).toEqual({ value: 180, drawn: 180 });
    await expect.poll(() => readFileSync(file, "utf8"), { timeout: 10_000 }).toContain("| Alpha | Beta | Gamma |\n| --- | --- | --- |\n| x | 1 | true |\n");
  });
});

describe("meetings and announcements", () => {
  it("the brief toggle expands, and starting and stopping a capture keep the focus", { timeout: 120_000 }, async () => {
    const { page } = await app.open({
      route: "/meetings",
      signedIn: true,
      context: { viewport },
      beforeLoad: (p) => installFakes(p, ["speechRecognition", "mediaDevices"]),
    });
    await page.waitForSelector(".dm-starter");
    const brief = page.getByRole("button", { name: "Prepare with a brief" });
    expect(await brief.getAttribute("aria-expanded")).toBe("false");
    await brief.click();
    expect(await page.getByRole("button", { name: "Hide brief" }).getAttribute("aria-expanded")).toBe("true");
    expect(await page.locator(`#${await page.getByRole("button", { name: "Hide brief" }).getAttribute("aria-controls")}`).count()).toBe(1);

    await page.fill(".dm-title-input", "Focus check");
    await page.locator('.dm-starter button:has-text("Start capture")').focus();
    await page.keyboard.press("Enter");
    await page.waitForSelector(".dm-live");
    await expect.poll(() => activeMatches(page, ".dm-live-title")).toBe(true);
    await page.waitForFunction(() => !!window.__quelvoFakes?.speech?.active(), undefined, { timeout: 20_000 });
    await page.evaluate(() => window.__quelvoFakes!.speech!.say("We ship on Friday."));
    // The line is said once, with its speaker apart; the shown transcript, words in flight included, is not live.
    await expect.poll(() => page.locator(".dm-col--transcript [role=log]").textContent()).toBe("Me: We ship on Friday.");
    expect(await page.locator(".dm-transcript").getAttribute("aria-live")).toBeNull();
    expect(await page.locator(".dm-seg-line", { hasText: "We ship on Friday." }).textContent()).toBe("Me: We ship on Friday.");
    await page.locator(".dm-stop").focus();
    await page.keyboard.press("Enter");
    await page.waitForSelector(".dm-post", { timeout: 60_000 });
    await expect.poll(() => activeMatches(page, ".dm-post-head h1")).toBe(true);
  });

  it("toasts, the Presence answer and a finished report are announced through regions that stay in the page", { timeout: 150_000 }, async () => {
    const { page } = await app.open({ route: "/plan", signedIn: true, context: { viewport } });
    await page.waitForSelector(".pl3-step");
    // Every change to a live region's text, counted per region while the page runs.
    await page.evaluate(() => {
      const seen = new Map<Element, string[]>();
      (window as unknown as { __announced: Map<Element, string[]> }).__announced = seen;
      const record = () => {
        for (const region of document.querySelectorAll("[aria-live], [role=status]")) {
          const text = (region.textContent ?? "").trim();
          const list = seen.get(region) ?? [];
          if (text !== "" && list[list.length - 1] !== text) list.push(text);
          seen.set(region, list);
        }
      };
      new MutationObserver(record).observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    const announced = (selector: string) =>
      page.evaluate((s) => {
        const seen = (window as unknown as { __announced: Map<Element, string[]> }).__announced;
        return [...seen.entries()].filter(([el]) => el.matches(s) && el.isConnected).flatMap(([, list]) => list);
      }, selector);
    const regionsBefore = await page.locator(".pl3 [role=status]").count();
    expect(regionsBefore).toBeGreaterThan(0);
    await page.locator(".pl3-step:not(.is-done)").first().getByRole("button", { name: "Mark done" }).click();
    await page.locator(".w3-toast").waitFor();
    // The toast went into a region that was there before it.
    expect(await page.locator(".pl3 [role=status]").count()).toBe(regionsBefore);

    await page.fill(".pres-askbox__input", "What changed recently?");
    await page.press(".pres-askbox__input", "Enter");
    await page.waitForSelector(".pres-link", { timeout: 60_000 });
    expect(await page.locator(".pres-answer--text").getAttribute("aria-live")).toBeNull();
    // Said once, in words, when it has settled: not the tail of the answer the area shows.
    await expect.poll(() => announced(".pres .zu-live")).toEqual(["Answer ready."]);

    await page.evaluate(() => (location.hash = "#/reports"));
    await page.getByRole("button", { name: "Generate report" }).click();
    await page.getByRole("button", { name: "Save to vault" }).waitFor({ timeout: 60_000 });
    expect(await announced(".rp3-ai .zu-live")).toEqual(["Generating report…", "Report ready"]);
  });

  it("controls say which item they act on; tables, search fields, tab lists and tools are named; the Situation panel takes the focus", { timeout: 150_000 }, async () => {
    const today = new Date().toISOString().slice(0, 10);
    mkdirSync(join(app.service.vaultDir, "planner"), { recursive: true });
    writeFileSync(join(app.service.vaultDir, "planner", `${today}.md`), `# Plan — ${today}\n\n- [ ] First\n- [ ] Second\n`);
    const { page } = await app.open({ route: "/home", signedIn: true, context: { viewport, reducedMotion: "reduce" } });
    await page.waitForSelector("[data-app-shell]");
    const panelButton = page.getByRole("button", { name: "Situation panel", exact: true });
    await panelButton.focus();
    await page.keyboard.press("Enter");
    await expect.poll(() => focusInside(page, "aside[aria-label='Situation panel']")).toBe(true);
    await page.keyboard.press("Enter"); // its first control, Close
    await page.locator("aside[aria-label='Situation panel']").waitFor({ state: "detached" });
    expect(await focused(page)).toBe("Situation panel");
    expect(await missingNames(page, [["button", "Open Plan"], ["button", "Open Meetings"]])).toEqual([]);

    await go(page, "/plan");
    const step = (await page.locator(".pl3-step:not(.is-done) .pl3-step__text").first().textContent())!.trim();
    expect(await missingNames(page, [["button", `Mark done: ${step}`], ["textbox", "Search next steps"]])).toEqual([]);
    await page.getByRole("tab", { name: "Planner" }).click();
    await page.locator(".pl3-dayrow", { hasText: "First" }).waitFor();
    expect(await missingNames(page, [["button", "Move up: First"], ["button", "Move down: First"], ["button", "Delete: First"]])).toEqual([]);
    await page.getByRole("tab", { name: "Risks" }).click();
    const risk = (await page.locator(".pl3-risk__title").first().textContent())!.trim();
    expect(await missingNames(page, [["button", new RegExp(`^Acknowledged?: ${risk}$`)]])).toEqual([]);

    await go(page, "/sessions");
    await page.getByRole("tab", { name: "Mine" }).waitFor();
    expect(await missingNames(page, [["textbox", "Search sessions"], ["tablist", "Scope"]])).toEqual([]);
    await go(page, "/files");
    await page.waitForSelector(".fl3-row");
    expect(await missingNames(page, [["table", "Files"]])).toEqual([]);
    await go(page, "/lists?id=vendors");
    await page.waitForSelector("tbody tr.ls3-row");
    expect(await missingNames(page, [["table", "Vendors"]])).toEqual([]);

    await requestDocument(page, "notes/Welcome.md");
    await page.waitForSelector(".viewer-canvas .viewer-host.is-ready");
    const viewerNames: NamedControl[] = [
      ["tablist", "Open documents"],
      ["button", "Zoom out"],
      ["button", "Zoom in"],
      ["button", "Reset zoom"],
      ["button", "Raw source"],
      ["button", "Add to chat context"],
      ["button", "Reveal in Files"],
    ];
    expect(await missingNames(page, viewerNames)).toEqual([]);
    await page.locator(".viewer-canvas-head button").click();

    await go(page, "/ask");
    await page.locator("button[title='History']").click();
    await page.waitForSelector(".ask-history__row");
    expect(await missingNames(page, [["button", "Rename: Atlas pricing tiers"], ["button", "Delete: Atlas pricing tiers"]])).toEqual([]);
  });

  it("Ask names its glyph buttons, code blocks and citation cards; Escape hides a citation card shown by focus", { timeout: 90_000 }, async () => {
    const { page } = await openAsk(app);
    await askQuestion(page, "Show the pricing code for the Atlas tiers");
    await page.waitForSelector(".ask-foot");
    const askNames: NamedControl[] = [
      ["button", "Show context"],
      ["button", "New chat"],
      ["group", /^(\S.* code|Code)$/],
    ];
    expect(await missingNames(page, askNames)).toEqual([]);
    const chip = page.locator(".ask-cite__chip").first();
    // The card the chip shows describes the chip.
    const described = await chip.getAttribute("aria-describedby");
    expect(await page.locator(".ask-cite").first().locator(`[id="${described}"]`).getAttribute("class")).toBe("ask-cite__card");
    await chip.focus();
    const card = page.locator(".ask-cite__card").first();
    await expect.poll(() => card.isVisible()).toBe(true);
    await page.keyboard.press("Escape");
    await expect.poll(() => card.isVisible()).toBe(false);
    expect(await activeMatches(page, ".ask-cite__chip")).toBe(true);
  });
});
