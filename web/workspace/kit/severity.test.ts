import { describe, expect, it } from "vitest";
import { normalizeSeverity, severityColor, severityGlyph, severityRank } from "./severity";

describe("severity helpers", () => {
  it.each([
    // text, normalised, rank, glyph, colour
    ["critical", "critical", 0, "▲", "var(--danger)"],
    ["HIGH", "high", 1, "◆", "var(--warn)"],
    ["Medium", "medium", 2, "●", "var(--warn)"],
    ["low", "low", 3, "▬", "var(--ok)"],
    ["severe", "low", 9, "▬", "var(--ok)"],
    [undefined, "low", 9, "▬", "var(--ok)"],
    ["constructor", "low", 9, "▬", "var(--ok)"],
  ])("%j", (text, level, rank, glyph, color) => {
    expect(normalizeSeverity(text)).toBe(level);
    expect(severityRank(text)).toBe(rank);
    expect(severityGlyph(text)).toBe(glyph);
    expect(severityColor(text)).toBe(color);
  });
});
