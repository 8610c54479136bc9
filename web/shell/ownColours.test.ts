/**
 * Text and focus rings the views colour themselves (where no fixed value applies) read well in
 * every theme and accent: text at 4.5:1, rings at 3:1, on the canvas, the surface and the
 * elevated surface. The colours are worked out from the stylesheets' tokens and the values the
 * theme engine writes on the root element, as the page resolves them.
 */
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { blend, contrastRatio, hexToRgb, oklchToRgb, type Rgb } from "./accentText";
import { AccentNames, ThemeNames, themeProperties, type AccentName, type ThemeName } from "./theme";

const styles = (file: string) => readFileSync(join(__dirname, "../styles", file), "utf8").replace(/\/\*[\s\S]*?\*\//g, "");
const base = styles("base.css");

/** The custom properties declared in the rule whose selector is exactly `selector`. */
function declaredTokens(css: string, selector: string): Map<string, string> {
  const tokens = new Map<string, string>();
  for (const rule of css.matchAll(/([^{}]+)\{([^{}]*)\}/g)) {
    // A selector follows the previous rule or at-rule statement.
    if (rule[1]!.split(";").pop()!.trim() !== selector) continue;
    for (const decl of rule[2]!.matchAll(/(--[\w-]+)\s*:\s*([^;]+);/g)) tokens.set(decl[1]!, decl[2]!.trim());
  }
  return tokens;
}

/** Every token as the page resolves it in `theme` with `accent`: stylesheet rules, then the engine's inline values. */
function tokensOf(theme: ThemeName, accent: AccentName): Map<string, string> {
  const tokens = declaredTokens(base, ":root");
  if (theme !== "dark") for (const [k, v] of declaredTokens(base, ':root[data-theme="light"]')) tokens.set(k, v);
  for (const [k, v] of declaredTokens(base, `:root[data-zintu-theme="${theme}"]`)) tokens.set(k, v);
  for (const [name, value] of themeProperties(theme, accent).properties) if (value !== null) tokens.set(name, value);
  return tokens;
}

/** A colour value with var() references resolved: [rgb, alpha]. */
function colourOf(value: string, tokens: Map<string, string>, depth = 0): [Rgb, number] {
  expect(depth).toBeLessThan(10);
  const ref = /^var\((--[\w-]+)(?:\s*,\s*(.+))?\)$/.exec(value.trim());
  if (ref) {
    const next = tokens.get(ref[1]!) ?? ref[2];
    if (next === undefined) throw new Error(`${ref[1]} is not set`);
    return colourOf(next, tokens, depth + 1);
  }
  if (value.startsWith("#")) return [hexToRgb(value), 1];
  const rgba = /^rgba?\(([\d.]+),\s*([\d.]+),\s*([\d.]+)(?:,\s*([\d.]+))?\)$/.exec(value.replace(/\s+/g, " ").replace(/ ?, ?/g, ", "));
  if (rgba) return [[Number(rgba[1]), Number(rgba[2]), Number(rgba[3])], rgba[4] === undefined ? 1 : Number(rgba[4])];
  const ok = /^oklch\(([\d.]+) ([\d.]+) ([\d.]+)\)$/.exec(value.trim());
  if (ok) return [oklchToRgb(Number(ok[1]), Number(ok[2]), Number(ok[3])), 1];
  throw new Error(`unreadable colour ${value}`);
}

/** The colour `property` of the rule for `selector` in `file` gives. */
function ruleColour(file: string, selector: string, property: string): string {
  for (const rule of styles(file).matchAll(/([^{}]+)\{([^{}]*)\}/g)) {
    if (!rule[1]!.split(";").pop()!.split(",").some((s) => s.trim() === selector)) continue;
    const decl = new RegExp(`(?:^|;|\\s)${property}\\s*:\\s*([^;]+)`).exec(rule[2]!);
    if (decl) return decl[1]!.trim();
  }
  throw new Error(`no ${property} for ${selector} in ${file}`);
}

const TEXT = 4.5;
const RING = 3;

/** [what, stylesheet, selector, property, least ratio]. */
const OwnColours: ReadonlyArray<readonly [string, string, string, string, number]> = [
  ["Ask tool-step details", "ask.css", ".ask-tools-list__detail", "color", TEXT],
  ["context labels (Model, Vault tools, Scope)", "ask.css", ".ask-kv > span:first-child", "color", TEXT],
  ["context value when chat-only", "ask.css", ".ask-kv__dim", "color", TEXT],
  ["approval card's Always allow", "ask.css", ".ask-approval__always", "color", TEXT],
  ["\"Read-only\" chip", "ask.css", ".ask-risk-read", "color", TEXT],
  ["\"Writes data\" chip", "ask.css", ".ask-risk-write", "color", TEXT],
  ["\"External action\" chip", "ask.css", ".ask-risk-external", "color", TEXT],
  ["\"Destructive\" chip", "ask.css", ".ask-risk-destructive", "color", TEXT],
  ["Ask empty-state line", "ask.css", ".ask-empty__line", "color", TEXT],
  ["empty context section", "ask.css", ".ask-section__empty", "color", TEXT],
  ["viewer status lines", "viewer.css", ".viewer-state .muted", "color", TEXT],
  ["viewer empty outline", "viewer.css", ".viewer-side-empty", "color", TEXT],
  ["Ask composer's focus ring", "ask.css", ".ask-composer__input:focus", "border-color", RING],
];

const cases = ThemeNames.flatMap((theme) => AccentNames.map((accent) => [theme, accent] as const));

describe("colours the views choose read well", () => {
  it.each(cases)("in %s with %s", (theme, accent) => {
    const tokens = tokensOf(theme, accent);
    const grounds = ["--bg-canvas", "--bg-surface", "--bg-elevated"].map((name) => {
      const [rgb, alpha] = colourOf(`var(${name})`, tokens);
      expect(alpha, name).toBe(1);
      return rgb;
    });
    const low: string[] = [];
    for (const [what, file, selector, property, least] of OwnColours) {
      const [rgb, alpha] = colourOf(ruleColour(file, selector, property), tokens);
      for (const ground of grounds) {
        const ratio = contrastRatio(blend(rgb, alpha, ground), ground);
        if (ratio < least) low.push(`${what}: ${ratio.toFixed(2)}:1`);
      }
    }
    expect(low).toEqual([]);
  });
});
