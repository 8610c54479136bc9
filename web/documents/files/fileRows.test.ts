import { describe, expect, it } from "vitest";
import type { VaultNode } from "../vaultTree";
import { nextSort, recentRows, sortRows, type SortOrder } from "./fileRows";

const f = (name: string, size?: number): VaultNode => ({ path: `d/${name}`, name, is_dir: false, ...(size === undefined ? {} : { size }) });
const d = (name: string): VaultNode => ({ path: `d/${name}`, name, is_dir: true });

const rows = [f("b.pdf", 10), d("zeta"), f("a.md", 300), f("c.csv"), d("alpha"), f("B.md", 10)];

describe("sortRows", () => {
  it.each<[string, SortOrder, string[]]>([
    ["name ascending", { column: "name", dir: 1 }, ["alpha", "zeta", "a.md", "B.md", "b.pdf", "c.csv"]],
    ["name descending keeps folders first", { column: "name", dir: -1 }, ["zeta", "alpha", "c.csv", "b.pdf", "B.md", "a.md"]],
    ["size descending keeps folders first; ties by name descending; absent size counts 0", { column: "size", dir: -1 }, ["zeta", "alpha", "a.md", "b.pdf", "B.md", "c.csv"]],
    ["type ascending, ties by name", { column: "type", dir: 1 }, ["alpha", "zeta", "c.csv", "a.md", "B.md", "b.pdf"]],
    ["modified orders by name", { column: "modified", dir: 1 }, ["alpha", "zeta", "a.md", "B.md", "b.pdf", "c.csv"]],
  ])("%s", (_name, sort, names) => {
    expect(sortRows(rows, sort).map((r) => r.name)).toEqual(names);
  });
});

describe("nextSort", () => {
  it.each<[SortOrder, "name" | "size", SortOrder]>([
    [{ column: "name", dir: 1 }, "name", { column: "name", dir: -1 }],
    [{ column: "name", dir: -1 }, "name", { column: "name", dir: 1 }],
    [{ column: "name", dir: -1 }, "size", { column: "size", dir: 1 }],
  ])("%j + %s → %j", (sort, column, expected) => expect(nextSort(sort, column)).toEqual(expected));
});

describe("recentRows", () => {
  it("lists created files without a size and skips folder entries", () => {
    expect(recentRows(["notes/a.md", "lists/", "gone/deleted.md"])).toEqual([
      { path: "notes/a.md", name: "a.md", is_dir: false },
      { path: "gone/deleted.md", name: "deleted.md", is_dir: false },
    ]);
  });
});
