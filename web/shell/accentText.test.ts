import { describe, expect, it } from "vitest";
import { contrastRatio, hexToRgb, oklchToRgb, rgbToHex } from "./accentText";
import { AccentNames, ThemeNames, accentTextShade, themeProperties } from "./theme";

// Grounds text is drawn on in each light theme: its background stops, its canvas, and its
// centre surface.
const grounds: Record<string, string[]> = {
  light: ["#eef3fb", "#e5eaf3", "#f2f3f7", "#ffffff"],
  pastel: ["#f3ecfb", "#eef1fb", "#fdeef2", "#f0e8fb", "#ffffff"],
  natural: ["#efe6d6", "#e9ddc9", "#f2e9da", "#eadfcc", "#fbf5ea"],
};

describe("accent text", () => {
  it("converts OKLCH as the browser does for colours inside the gamut", () => {
    expect(rgbToHex(oklchToRgb(1, 0, 0))).toBe("#ffffff");
    expect(rgbToHex(oklchToRgb(0, 0, 0))).toBe("#000000");
    // oklch(0.628 0.2577 29.23) is sRGB red.
    expect(rgbToHex(oklchToRgb(0.62796, 0.25768, 29.2339))).toBe("#ff0000");
    expect(contrastRatio(hexToRgb("#000000"), hexToRgb("#ffffff"))).toBeCloseTo(21, 5);
  });

  const lightThemes = ThemeNames.filter((t) => t !== "dark");
  const cases = lightThemes.flatMap((theme) => AccentNames.map((accent) => [theme, accent] as const));

  it.each(cases)("%s with %s reads at 4.5:1 on every ground and keeps the accent's hue", (theme, accent) => {
    const shade = accentTextShade(theme, accent)!;
    for (const ground of grounds[theme]!) expect(contrastRatio(hexToRgb(shade), hexToRgb(ground))).toBeGreaterThanOrEqual(4.5);
    // Still a colour (not grey or black): its channels differ clearly.
    const [r, g, b] = hexToRgb(shade);
    expect(Math.max(r, g, b) - Math.min(r, g, b)).toBeGreaterThan(25);
  });

  it("writes the shade for text only, and leaves the dark theme to the accent itself", () => {
    const props = (theme: (typeof ThemeNames)[number]) => new Map(themeProperties(theme, "cyan").properties);
    expect(props("dark").get("--acc-fg")).toBeNull();
    expect(props("dark").get("--accent-fg")).toBeNull();
    expect(props("light").get("--acc-fg")).toMatch(/^#[0-9a-f]{6}$/);
    // Fills keep the accent as given.
    expect(props("light").get("--accent")).toBe("#00ebff");
    expect(props("natural").get("--acc")).toBe("oklch(0.6 0.09 205)");
  });
});
