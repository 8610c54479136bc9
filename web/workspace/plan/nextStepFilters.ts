/** The List mode's filters and the Board's columns over the loaded next steps. */
import type { NextStepGroup, NextStepItem } from "../../core/records";

/** "all", "you" (the user's own items) or "project:" and a project key. */
export type ScopeChoice = string;

export interface StepFilter {
  search: string;
  scope: ScopeChoice;
  hideDone: boolean;
}

export function stepMatches(item: NextStepItem, filter: StepFilter): boolean {
  if (filter.hideDone && item.checked) return false;
  if (filter.scope === "you" && item.scope !== "user") return false;
  if (filter.scope.startsWith("project:") && (item.project ?? "") !== filter.scope.slice("project:".length)) return false;
  const search = filter.search.trim().toLowerCase();
  return search === "" || item.text.toLowerCase().includes(search);
}

export interface VisibleGroup {
  group: NextStepGroup;
  visible: NextStepItem[];
}

/** Groups with at least one visible item, in the server's order. */
export function visibleGroups(groups: readonly NextStepGroup[], filter: StepFilter): VisibleGroup[] {
  return groups
    .map((group) => ({ group, visible: group.items.filter((item) => stepMatches(item, filter)) }))
    .filter((entry) => entry.visible.length > 0);
}

/** The distinct non-empty projects, sorted. */
export function projectsOf(items: readonly NextStepItem[]): string[] {
  return [...new Set(items.map((item) => item.project ?? "").filter((p) => p !== ""))].sort();
}

export const UNASSIGNED = "";
export const DONE_COLUMN = "\u0000done";

export interface BoardColumn {
  key: string;
  items: NextStepItem[];
}

/** One column per project (items without one under the unassigned key), sorted by key, then "Done" with every checked item. */
export function boardColumns(items: readonly NextStepItem[]): BoardColumn[] {
  const keys = [...new Set(items.map((item) => item.project ?? UNASSIGNED))].sort();
  const columns = keys.map((key) => ({ key, items: items.filter((item) => !item.checked && (item.project ?? UNASSIGNED) === key) }));
  return [...columns, { key: DONE_COLUMN, items: items.filter((item) => item.checked) }];
}

/** What a drop on a column does: tick on "Done", untick a checked card on a project column, else nothing. */
export function boardDropChange(item: NextStepItem, column: string): boolean | null {
  if (column === DONE_COLUMN) return item.checked ? null : true;
  return item.checked ? false : null;
}
