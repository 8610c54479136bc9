/**
 * Theme engine: the four themes, the five accents, the stored choice and the
 * custom properties written on the root element (which override the stylesheet's
 * dark defaults and light overrides), plus the web-font request.
 *
 * Exports: ThemeNames, AccentNames, AccentHues, AccentColors, FontStacks,
 * currentTheme, currentAccent, setTheme, setAccent, applyTheme, themeProperties,
 * initAppearance, hexToRgba, readStoredChoice, isThemeName, isAccentName.
 */
import { signal } from "@preact/signals";
import { localStorageOrNull, writeStored } from "../core/browserStorage";
import { blend, hexToRgb, oklchToRgb, readableShade, type Rgb } from "./accentText";

export const ThemeNames = ["dark", "light", "pastel", "natural"] as const;
export type ThemeName = (typeof ThemeNames)[number];

export const AccentNames = ["cyan", "violet", "amber", "lime", "red"] as const;
export type AccentName = (typeof AccentNames)[number];

export const ThemeStorageKey = "quelvo.zintu.theme";
export const AccentStorageKey = "quelvo-accent";

/** Hue angle of each accent for the oklch shell colours; key order is the swatch order. */
export const AccentHues: Readonly<Record<AccentName, number>> = {
  cyan: 205,
  violet: 288,
  amber: 72,
  lime: 142,
  red: 26,
};

/** Solid colour of each accent and the ink drawn on it. */
export const AccentColors: Readonly<Record<AccentName, { color: string; ink: string }>> = {
  cyan: { color: "#00ebff", ink: "#04141a" },
  violet: { color: "#a78bfa", ink: "#140a2e" },
  amber: { color: "#fbbf24", ink: "#231600" },
  lime: { color: "#a3e635", ink: "#0f1a00" },
  red: { color: "#ff3030", ink: "#ffffff" },
};

export const FontStacks = {
  "--font-display": "'Fraunces', Georgia, 'Times New Roman', serif",
  "--font-sans": "'Figtree', system-ui, -apple-system, 'Segoe UI', Roboto, sans-serif",
  "--font-mono": "'IBM Plex Mono', ui-monospace, 'SFMono-Regular', Menlo, Consolas, monospace",
} as const;

/** Where the three font families are requested from. */
export const WebFontService = {
  stylesheetHost: "https://fonts.googleapis.com",
  fontFileHost: "https://fonts.gstatic.com",
  stylesheet:
    "https://fonts.googleapis.com/css2" +
    "?family=Figtree:wght@400;500;600;700" +
    "&family=Fraunces:ital,opsz,wght@0,9..144,400;0,9..144,500;0,9..144,600;1,9..144,400" +
    "&family=IBM+Plex+Mono:wght@400;500" +
    "&display=swap",
} as const;

export function isThemeName(value: unknown): value is ThemeName {
  return typeof value === "string" && (ThemeNames as readonly string[]).includes(value);
}

export function isAccentName(value: unknown): value is AccentName {
  return typeof value === "string" && (AccentNames as readonly string[]).includes(value);
}

/** The part of Storage the engine uses; tests hand in fakes that throw. */
export interface ChoiceStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

/** The stored text when it is exactly one of `allowed`, else the fallback; a failing read gives the fallback. */
export function readStoredChoice<T extends string>(
  storage: ChoiceStorage | null | undefined,
  key: string,
  allowed: readonly T[],
  fallback: T,
): T {
  try {
    const stored = storage?.getItem(key);
    return (allowed as readonly (string | null | undefined)[]).includes(stored) ? (stored as T) : fallback;
  } catch {
    return fallback;
  }
}

export const currentTheme = signal<ThemeName>(readStoredChoice(localStorageOrNull(), ThemeStorageKey, ThemeNames, "dark"));
export const currentAccent = signal<AccentName>(readStoredChoice(localStorageOrNull(), AccentStorageKey, AccentNames, "cyan"));

/** "#00ebff", 0.14 → "rgba(0, 235, 255, 0.14)". */
export function hexToRgba(hex: string, alpha: number): string {
  const digits = hex.replace(/^#/, "");
  const channel = (at: number) => parseInt(digits.slice(at, at + 2), 16);
  return `rgba(${channel(0)}, ${channel(2)}, ${channel(4)}, ${alpha})`;
}

function oklch(l: number, c: number, h: number, alpha?: number): string {
  return alpha === undefined ? `oklch(${l} ${c} ${h})` : `oklch(${l} ${c} ${h} / ${alpha})`;
}

type Lc = readonly [number, number];
interface AccentShades {
  acc: Lc;
  soft: readonly [number, number, number];
  line: readonly [number, number, number];
}

const AccentShadesByTheme: Readonly<Record<ThemeName, AccentShades>> = {
  dark: { acc: [0.76, 0.15], soft: [0.76, 0.15, 0.16], line: [0.76, 0.15, 0.55] },
  light: { acc: [0.76, 0.15], soft: [0.76, 0.15, 0.16], line: [0.76, 0.15, 0.55] },
  pastel: { acc: [0.72, 0.13], soft: [0.72, 0.13, 0.2], line: [0.68, 0.14, 0.6] },
  natural: { acc: [0.6, 0.09], soft: [0.6, 0.09, 0.18], line: [0.56, 0.1, 0.55] },
};

/**
 * What text lies on in each light theme: the background's stops and canvas, the darkest of
 * them under the stronger chip, and under the accent glow of the shell's background.
 */
const LightGrounds: Readonly<Record<Exclude<ThemeName, "dark">, { stops: readonly string[]; chip: readonly [Rgb, number]; glow: number }>> = {
  light: { stops: ["#eef3fb", "#e5eaf3", "#f2f3f7"], chip: [[24, 36, 60], 0.08], glow: 0.16 * 0.5 },
  pastel: { stops: ["#f3ecfb", "#eef1fb", "#fdeef2", "#f0e8fb"], chip: [[120, 95, 150], 0.05], glow: 0.2 * 0.5 },
  natural: { stops: ["#efe6d6", "#e9ddc9", "#f2e9da", "#eadfcc"], chip: [[120, 88, 55], 0.12], glow: 0.18 * 0.5 },
};

/**
 * Accent-coloured text in a light theme: the lightest shade of the accent's hue that reads at
 * 4.5:1 on every ground of the theme. The dark theme draws text in the accent itself (null).
 */
export function accentTextShade(theme: ThemeName, accent: AccentName): string | null {
  if (theme === "dark") return null;
  const hue = AccentHues[accent];
  const [lightness, chroma] = AccentShadesByTheme[theme].acc;
  const grounds = LightGrounds[theme];
  const stops = grounds.stops.map(hexToRgb);
  const darkest = stops.reduce((a, b) => (a[0] + a[1] + a[2] <= b[0] + b[1] + b[2] ? a : b));
  const all = [...stops, blend(grounds.chip[0], grounds.chip[1], darkest), blend(oklchToRgb(lightness, chroma, hue), grounds.glow, darkest)];
  return readableShade(hue, lightness, chroma, all);
}

function accentText(theme: ThemeName, accent: AccentName): string {
  if (theme === "pastel") return "#3a2f47";
  if (theme === "natural") return "#f7f1e6";
  return accent === "violet" || accent === "red" ? "#ffffff" : "#06131a";
}

const NeutralTokenNames = [
  "--fg", "--muted", "--faint", "--hair", "--hair2", "--chip", "--chip2", "--grid",
  "--barbg", "--sidebar-bg", "--center-bg", "--succ", "--zu-bg",
] as const;

const NeutralTokens: Readonly<Record<ThemeName, readonly string[]>> = {
  dark: [
    "oklch(0.96 0.006 240)", "oklch(0.74 0.012 240)", "oklch(0.56 0.012 240)",
    "rgba(255,255,255,0.10)", "rgba(255,255,255,0.20)", "rgba(255,255,255,0.055)", "rgba(255,255,255,0.10)",
    "rgba(255,255,255,0.025)", "rgba(7,11,20,0.72)", "rgba(8,12,20,0.62)", "rgba(12,17,27,0.9)",
    "oklch(0.74 0.15 150)", "radial-gradient(90% 90% at 62% 30%, #0b1424, #06080f 72%)",
  ],
  light: [
    "oklch(0.26 0.02 250)", "oklch(0.46 0.02 250)", "oklch(0.62 0.02 250)",
    "rgba(24,36,60,0.12)", "rgba(24,36,60,0.22)", "rgba(24,36,60,0.045)", "rgba(24,36,60,0.08)",
    "rgba(30,50,90,0.04)", "rgba(250,251,253,0.74)", "rgba(250,251,253,0.7)", "rgba(255,255,255,0.94)",
    "oklch(0.74 0.15 150)", "radial-gradient(90% 90% at 62% 30%, #eef3fb, #e5eaf3 74%)",
  ],
  pastel: [
    "oklch(0.4 0.045 300)", "oklch(0.52 0.04 300)", "oklch(0.64 0.03 300)",
    "rgba(120,95,150,0.18)", "rgba(120,95,150,0.32)", "rgba(255,255,255,0.5)", "rgba(255,255,255,0.72)",
    "rgba(150,120,180,0.05)", "rgba(250,244,252,0.76)", "rgba(250,245,252,0.66)", "rgba(255,252,255,0.92)",
    "oklch(0.72 0.14 150)", "linear-gradient(160deg, #f3ecfb 0%, #eef1fb 44%, #fdeef2 100%)",
  ],
  natural: [
    "oklch(0.34 0.035 60)", "oklch(0.47 0.032 60)", "oklch(0.58 0.028 60)",
    "rgba(110,80,50,0.2)", "rgba(110,80,50,0.34)", "rgba(120,88,55,0.07)", "rgba(120,88,55,0.12)",
    "rgba(120,90,60,0.05)", "rgba(244,236,224,0.82)", "rgba(242,233,220,0.72)", "rgba(250,244,234,0.94)",
    "oklch(0.6 0.11 145)", "linear-gradient(160deg, #efe6d6 0%, #e9ddc9 55%, #f2e9da 100%)",
  ],
};

/** Stylesheet tokens that pastel and natural override inline; dark and light leave them to the stylesheet. */
export const LegacyTokenNames = [
  "--bg-canvas", "--bg-canvas-2", "--bg-surface", "--bg-elevated", "--bg-highest", "--bg-input",
  "--bg-overlay", "--bg-frost", "--fg1", "--fg2", "--fg3", "--fg4", "--fg5",
  "--border-subtle", "--border-default", "--border-strong", "--danger", "--warn", "--ok", "--info",
  "--bg-gradient", "--sheen",
] as const;

const LegacyTokens: Readonly<Record<"pastel" | "natural", readonly string[]>> = {
  pastel: [
    "#f0e8fb", "#f7f2fe", "#ffffff", "#ffffff", "#ffffff", "rgba(90,60,130,0.05)",
    "rgba(255,252,255,0.72)", "rgba(250,245,252,0.8)",
    "rgba(48,36,64,0.95)", "rgba(48,36,64,0.76)", "rgba(48,36,64,0.54)", "rgba(48,36,64,0.36)", "rgba(120,95,150,0.16)",
    "rgba(120,95,150,0.16)", "rgba(120,95,150,0.34)", "rgba(120,95,150,0.5)",
    "#c81e5b", "#c07b12", "#12996a", "#5a6fd6",
    "linear-gradient(160deg, #f3ecfb 0%, #eef1fb 44%, #fdeef2 100%)", "none",
  ],
  natural: [
    "#eadfcc", "#f3ead9", "#fbf5ea", "#fdf8ef", "#fffaf1", "rgba(110,80,50,0.06)",
    "rgba(250,244,234,0.72)", "rgba(244,236,224,0.82)",
    "rgba(46,34,20,0.95)", "rgba(46,34,20,0.76)", "rgba(46,34,20,0.54)", "rgba(46,34,20,0.36)", "rgba(110,80,50,0.16)",
    "rgba(110,80,50,0.18)", "rgba(110,80,50,0.34)", "rgba(110,80,50,0.52)",
    "#b23a1e", "#a9700f", "#4f7d2f", "#4a6b8f",
    "linear-gradient(160deg, #efe6d6 0%, #e9ddc9 55%, #f2e9da 100%)", "none",
  ],
};

/** What `applyTheme` writes: the two attributes, then each property in order (null = remove the inline value). */
export interface ThemeWrite {
  dataTheme: "dark" | "light";
  zintuTheme: ThemeName;
  properties: ReadonlyArray<readonly [string, string | null]>;
}

export function themeProperties(theme: ThemeName, accent: AccentName): ThemeWrite {
  const hue = AccentHues[accent];
  const shades = AccentShadesByTheme[theme];
  const properties: Array<readonly [string, string | null]> = [
    ["--acc", oklch(shades.acc[0], shades.acc[1], hue)],
    ["--acc-soft", oklch(shades.soft[0], shades.soft[1], hue, shades.soft[2])],
    ["--acc-line", oklch(shades.line[0], shades.line[1], hue, shades.line[2])],
    ["--acc-text", accentText(theme, accent)],
  ];
  // Text in the accent: a readable shade in the light themes; the stylesheet's default
  // (the accent itself) in the dark one.
  const textShade = accentTextShade(theme, accent);
  properties.push(["--acc-fg", textShade], ["--accent-fg", textShade]);
  NeutralTokenNames.forEach((name, i) => properties.push([name, NeutralTokens[theme][i]]));

  const { color, ink } = AccentColors[accent];
  properties.push(
    ["--accent", color],
    ["--accent-soft", hexToRgba(color, 0.14)],
    ["--accent-border", hexToRgba(color, 0.35)],
    ["--accent-hi", hexToRgba(color, 0.6)],
    ["--accent-glow", hexToRgba(color, 0.22)],
    ["--accent-ink", ink],
  );

  const legacy = theme === "pastel" || theme === "natural" ? LegacyTokens[theme] : null;
  LegacyTokenNames.forEach((name, i) => properties.push([name, legacy ? legacy[i] : null]));

  for (const [name, stack] of Object.entries(FontStacks)) properties.push([name, stack]);

  return { dataTheme: theme === "dark" ? "dark" : "light", zintuTheme: theme, properties };
}

/** Writes the attributes and custom properties of the current theme and accent on the root element. */
export function applyTheme(): void {
  if (typeof document === "undefined") return;
  const root = document.documentElement;
  const write = themeProperties(currentTheme.value, currentAccent.value);
  root.setAttribute("data-theme", write.dataTheme);
  root.setAttribute("data-zintu-theme", write.zintuTheme);
  for (const [name, value] of write.properties) {
    if (value === null) root.style.removeProperty(name);
    else root.style.setProperty(name, value);
  }
}

/** Names outside the list are ignored, so the stores only ever hold a known theme. */
export function setTheme(name: string): void {
  if (!isThemeName(name)) return;
  currentTheme.value = name;
  writeStored(ThemeStorageKey, name);
  applyTheme();
}

export function setAccent(name: string): void {
  if (!isAccentName(name)) return;
  currentAccent.value = name;
  writeStored(AccentStorageKey, name);
  applyTheme();
}

const FontLinkMarker = "data-zu-fonts";

function requestWebFonts(doc: Document): void {
  if (doc.head.querySelector(`link[${FontLinkMarker}]`)) return;
  const link = (rel: string, href: string, crossOrigin?: string) => {
    const el = doc.createElement("link");
    el.rel = rel;
    el.href = href;
    if (crossOrigin !== undefined) el.crossOrigin = crossOrigin;
    el.setAttribute(FontLinkMarker, "");
    doc.head.appendChild(el);
  };
  link("preconnect", WebFontService.stylesheetHost);
  link("preconnect", WebFontService.fontFileHost, "anonymous");
  link("stylesheet", WebFontService.stylesheet);
}

/** Asks for the web fonts (once per page; the links mark themselves) and applies the theme. */
export function initAppearance(): void {
  try {
    if (typeof document !== "undefined" && document.head) requestWebFonts(document);
  } catch {
    // Without the web fonts the fallback stacks apply.
  }
  applyTheme();
}
