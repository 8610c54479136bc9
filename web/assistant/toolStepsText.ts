import type { ToolCallStep } from "./chatTypes";

function plural(n: number, one: string, many: string): string {
  return n === 1 ? one : many;
}

/** The head line of a turn's tool steps. */
export function toolStepsLabel(steps: readonly ToolCallStep[]): string {
  const running = steps.find((s) => s.running);
  if (running) return running.summary || "Working…";
  const count = (tool: string) => steps.filter((s) => s.tool === tool).length;
  const tally = [
    ["searched ", count("search_vault")],
    ["read ", count("read_vault_file")],
    ["listed ", count("list_vault_dir")],
  ]
    .filter(([, n]) => (n as number) > 0)
    .map(([word, n]) => `${word}${n}×`)
    .join(" · ");
  return `${steps.length} ${plural(steps.length, "step", "steps")} · ${tally || "used vault tools"}`;
}

export function resultCountText(count: number | undefined): string {
  return typeof count === "number" && count > 0 ? ` · ${count} ${plural(count, "result", "results")}` : "";
}

const detailKeys = ["query", "path", "dir", "q"] as const;

function valueText(value: unknown): string {
  return typeof value === "string" ? value : JSON.stringify(value) ?? "";
}

/** A short form of a tool call's arguments, or empty when there is nothing to show. */
export function abbreviateDetail(detail: unknown): string {
  if (typeof detail === "string") return detail.slice(0, 120);
  if (typeof detail !== "object" || detail === null || Array.isArray(detail)) return "";
  const record = detail as Record<string, unknown>;
  return detailKeys
    .filter((key) => record[key] !== undefined && record[key] !== null && record[key] !== "")
    .map((key) => `${key}: ${valueText(record[key]).slice(0, 80)}`)
    .join("  ");
}
