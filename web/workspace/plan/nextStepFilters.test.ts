import { describe, expect, it } from "vitest";
import type { NextStepItem } from "../../core/records";
import { boardColumns, boardDropChange, DONE_COLUMN, stepMatches, visibleGroups } from "./nextStepFilters";

const item = (text: string, extra: Partial<NextStepItem> = {}): NextStepItem => ({ source: "a.md", line: 1, text, checked: false, ...extra });

describe("next step filters and board", () => {
  it.each([
    ["search ignores case", item("Call Ana"), { search: " ana ", scope: "all", hideDone: false }, true],
    ["hide done", item("x", { checked: true }), { search: "", scope: "all", hideDone: true }, false],
    ["you keeps the user's own", item("x", { scope: "user" }), { search: "", scope: "you", hideDone: false }, true],
    ["you drops others'", item("x", { scope: "team" }), { search: "", scope: "you", hideDone: false }, false],
    ["a project chip compares exactly", item("x", { project: "atlas-2" }), { search: "", scope: "project:atlas", hideDone: false }, false],
  ])("%s", (_name, step, filter, expected) => {
    expect(stepMatches(step, filter)).toBe(expected);
  });

  it("keeps only groups with visible items", () => {
    const groups = [{ label: "a", items: [item("x", { checked: true })] }, { label: "b", items: [item("y")] }];
    expect(visibleGroups(groups, { search: "", scope: "all", hideDone: true }).map((g) => g.group.label)).toEqual(["b"]);
  });

  it("columns are sorted projects with unassigned items, then Done with every checked item", () => {
    const columns = boardColumns([item("a", { project: "harbor" }), item("b"), item("c", { project: "atlas", checked: true }), item("d", { project: "atlas" })]);
    expect(columns.map((c) => [c.key, c.items.map((i) => i.text)])).toEqual([
      ["", ["b"]],
      ["atlas", ["d"]],
      ["harbor", ["a"]],
      [DONE_COLUMN, ["c"]],
    ]);
  });

  it.each([
    [false, DONE_COLUMN, true],
    [true, DONE_COLUMN, null],
    [true, "atlas", false],
    [false, "harbor", null],
  ])("a card checked=%s dropped on %s changes to %s", (checked, column, expected) => {
    expect(boardDropChange(item("x", { checked }), column)).toBe(expected);
  });
});
