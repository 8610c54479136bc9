/** Severity of a risk: the four levels, their rank, glyph and colour. Unknown words count as "low" except in the rank. */

export type Severity = "critical" | "high" | "medium" | "low";

interface SeverityLook {
  rank: number;
  glyph: string;
  color: string;
}

const SeverityTable: Readonly<Record<Severity, SeverityLook>> = {
  critical: { rank: 0, glyph: "▲", color: "var(--danger)" },
  high: { rank: 1, glyph: "◆", color: "var(--warn)" },
  medium: { rank: 2, glyph: "●", color: "var(--warn)" },
  low: { rank: 3, glyph: "▬", color: "var(--ok)" },
};

const UNKNOWN_RANK = 9;

function lower(text: string | null | undefined): string {
  return (text ?? "").toLowerCase();
}

export function normalizeSeverity(text: string | null | undefined): Severity {
  const word = lower(text);
  return word === "critical" || word === "high" || word === "medium" ? word : "low";
}

/** 0 for critical … 3 for low; any other word (or none) ranks 9. */
export function severityRank(text: string | null | undefined): number {
  const word = lower(text);
  return Object.hasOwn(SeverityTable, word) ? SeverityTable[word as Severity].rank : UNKNOWN_RANK;
}

export function severityGlyph(text: string | null | undefined): string {
  return SeverityTable[normalizeSeverity(text)].glyph;
}

export function severityColor(text: string | null | undefined): string {
  return SeverityTable[normalizeSeverity(text)].color;
}
