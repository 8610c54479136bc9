import { readStored, writeStored } from "./storage";

export interface PaneWidthRule {
  key: string;
  fallback: number;
  min: number;
  max: number;
}

export const contextPaneWidth: PaneWidthRule = { key: "quelvo.desk.ask.leftW", fallback: 268, min: 200, max: 420 };

export function clampWidth(rule: PaneWidthRule, width: number): number {
  return Math.min(rule.max, Math.max(rule.min, width));
}

/** The stored width, kept within the pane's bounds so a bad value cannot hide the transcript. */
export function readPaneWidth(rule: PaneWidthRule): number {
  const raw = readStored(rule.key);
  const value = raw === null || raw.trim() === "" ? NaN : Number(raw);
  return Number.isFinite(value) ? clampWidth(rule, value) : rule.fallback;
}

export function writePaneWidth(rule: PaneWidthRule, width: number): void {
  writeStored(rule.key, String(width));
}
