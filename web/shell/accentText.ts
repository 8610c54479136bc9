/**
 * Accent-coloured text that stays readable on light grounds. The accents are bright (made to
 * glow on the dark theme), so text drawn in them on the light, pastel and natural grounds
 * falls far below a 4.5:1 contrast. For those themes text takes a darker shade of the same
 * hue, the lightest one that reaches the contrast on every ground of the theme; fills and
 * borders keep the accent itself.
 *
 * Colours are worked in OKLCH (the theme's own colour space) and written as sRGB hex, so the
 * contrast computed here is the contrast drawn.
 */

export type Rgb = readonly [number, number, number];

const toLinear = (c: number) => (c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
const fromLinear = (c: number) => (c <= 0.0031308 ? 12.92 * c : 1.055 * c ** (1 / 2.4) - 0.055);

/** Linear sRGB of an OKLCH colour (may lie outside 0..1 when out of gamut). */
function oklchToLinearRgb(l: number, c: number, hueDegrees: number): Rgb {
  const h = (hueDegrees * Math.PI) / 180;
  const a = c * Math.cos(h);
  const b = c * Math.sin(h);
  const l1 = (l + 0.3963377774 * a + 0.2158037573 * b) ** 3;
  const m1 = (l - 0.1055613458 * a - 0.0638541728 * b) ** 3;
  const s1 = (l - 0.0894841775 * a - 1.291485548 * b) ** 3;
  return [
    4.0767416621 * l1 - 3.3077115913 * m1 + 0.2309699292 * s1,
    -1.2684380046 * l1 + 2.6097574011 * m1 - 0.3413193965 * s1,
    -0.0041960863 * l1 - 0.7034186147 * m1 + 1.707614701 * s1,
  ];
}

const inGamut = (rgb: Rgb) => rgb.every((v) => v >= -1e-6 && v <= 1 + 1e-6);

/** An sRGB colour (channels 0..255) from "#rrggbb". */
export function hexToRgb(hex: string): Rgb {
  const d = hex.replace(/^#/, "");
  return [0, 2, 4].map((i) => parseInt(d.slice(i, i + 2), 16)) as unknown as Rgb;
}

export function rgbToHex(rgb: Rgb): string {
  return "#" + rgb.map((v) => Math.round(Math.min(255, Math.max(0, v))).toString(16).padStart(2, "0")).join("");
}

/** `over` with opacity `alpha` drawn on `under`. */
export function blend(over: Rgb, alpha: number, under: Rgb): Rgb {
  return [0, 1, 2].map((i) => over[i]! * alpha + under[i]! * (1 - alpha)) as unknown as Rgb;
}

export function relativeLuminance(rgb: Rgb): number {
  const [r, g, b] = rgb.map((v) => toLinear(v / 255)) as [number, number, number];
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

export function contrastRatio(a: Rgb, b: Rgb): number {
  const [hi, lo] = [relativeLuminance(a), relativeLuminance(b)].sort((x, y) => y - x) as [number, number];
  return (hi + 0.05) / (lo + 0.05);
}

/** The sRGB colour of OKLCH (l, c, h), its chroma lowered as far as needed to fit the gamut. */
export function oklchToRgb(l: number, c: number, hue: number): Rgb {
  let chroma = c;
  if (!inGamut(oklchToLinearRgb(l, chroma, hue))) {
    let low = 0;
    let high = c;
    for (let i = 0; i < 24; i++) {
      const mid = (low + high) / 2;
      if (inGamut(oklchToLinearRgb(l, mid, hue))) low = mid;
      else high = mid;
    }
    chroma = low;
  }
  return oklchToLinearRgb(l, chroma, hue).map((v) => fromLinear(Math.min(1, Math.max(0, v))) * 255) as unknown as Rgb;
}

/** Contrast that text in the shade reaches against every ground, with a margin for rounding and tints. */
export const TextContrast = 4.6;

/**
 * The lightest shade of hue `hue` (lightness from `lightness` down, chroma up to `chroma`)
 * whose contrast reaches `TextContrast` against every ground, as "#rrggbb".
 */
export function readableShade(hue: number, lightness: number, chroma: number, grounds: readonly Rgb[]): string {
  for (let l = lightness; l > 0; l -= 0.005) {
    const rgb = oklchToRgb(l, chroma, hue).map(Math.round) as unknown as Rgb;
    if (grounds.every((g) => contrastRatio(rgb, g) >= TextContrast)) return rgbToHex(rgb);
  }
  return "#000000";
}
