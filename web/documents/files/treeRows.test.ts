import { describe, expect, it } from "vitest";
import { flattenTree } from "./treeRows";

describe("flattenTree", () => {
  const children = new Map<string, string[]>([
    ["", ["docs", "notes"]],
    ["notes", ["notes/plan", "notes/zz"]],
    ["notes/plan", ["notes/plan/deep"]],
  ]);

  it.each([
    ["closed root", [], [["", "Vault", 0]]],
    ["open root", [""], [["", "Vault", 0], ["docs", "docs", 1], ["notes", "notes", 1]]],
    [
      "open chain",
      ["", "notes", "notes/plan"],
      [["", "Vault", 0], ["docs", "docs", 1], ["notes", "notes", 1], ["notes/plan", "plan", 2], ["notes/plan/deep", "deep", 3], ["notes/zz", "zz", 2]],
    ],
    ["an open folder under a closed one stays hidden", ["notes"], [["", "Vault", 0]]],
  ])("%s", (_name, open, expected) => {
    const rows = flattenTree("", "Vault", { children, open: new Set(open as string[]) });
    expect(rows.map((r) => [r.path, r.label, r.depth])).toEqual(expected);
  });

  it("a folder listed as its own child does not loop", () => {
    const loop = new Map([["a", ["a"]]]);
    expect(flattenTree("a", "A", { children: loop, open: new Set(["a"]) }, 10)).toHaveLength(11);
  });
});
