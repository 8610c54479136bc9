import { beforeEach, describe, expect, it } from "vitest";
import type { VaultNode } from "../vaultTree";
import { buildVaultIndex, resetVaultIndex, searchVaultIndex, vaultIndexFiles, vaultIndexing } from "./vaultIndex";

const file = (path: string): VaultNode => ({ path, name: path.split("/").pop()!, is_dir: false });
const dir = (path: string): VaultNode => ({ path, name: path.split("/").pop()!, is_dir: true });

describe("buildVaultIndex", () => {
  beforeEach(() => resetVaultIndex());

  it("stops reading folders once 4000 files are found, keeping the whole last folder", async () => {
    // Each folder holds 900 files and one subfolder.
    const reads: string[] = [];
    await buildVaultIndex(async (prefix) => {
      reads.push(prefix);
      const next = prefix ? `${prefix}/s` : "s";
      return [dir(next), ...Array.from({ length: 900 }, (_, i) => file(`${next}-f${i}.txt`))];
    });
    expect(reads).toHaveLength(5);
    expect(vaultIndexFiles.value).toHaveLength(4500);
    expect(vaultIndexing.value).toBe(false);
  });

  it("reads at most 800 folders, publishes snapshots while it runs, and treats a failed listing as empty", async () => {
    const sizes: number[] = [];
    let reads = 0;
    await buildVaultIndex(async (prefix) => {
      reads++;
      sizes.push(vaultIndexFiles.value.length);
      if (prefix === "f3") throw new Error("api 500");
      return [dir(`f${reads}`), dir(`g${reads}`), file(`${prefix}/x.md`)];
    });
    expect(reads).toBe(800);
    // Nothing is published before the eighth read; one of those eight listings failed.
    expect(sizes.slice(0, 9)).toEqual([0, 0, 0, 0, 0, 0, 0, 0, 7]);
    expect(vaultIndexFiles.value.length).toBeGreaterThan(700);
  });

  it("builds once per page", async () => {
    await buildVaultIndex(async () => [file("a.md")]);
    await buildVaultIndex(async () => [file("b.md"), file("c.md")]);
    expect(vaultIndexFiles.value.map((f) => f.path)).toEqual(["a.md"]);
  });
});

describe("searchVaultIndex", () => {
  const files = [file("report.md"), file("reports/q3.pdf"), file("notes/plan.md"), file("REPORTING/x.txt")];

  it.each([
    ["REPORT", ["report.md", "reports/q3.pdf", "REPORTING/x.txt"]],
    ["  q3 ", ["reports/q3.pdf"]],
    ["   ", []],
    ["", []],
  ])("%j → %j", (query, paths) => expect(searchVaultIndex(query, files).map((f) => f.path)).toEqual(paths));

  it("gives at most 300 results", () => {
    const many = Array.from({ length: 1000 }, (_, i) => file(`n/${i}.md`));
    expect(searchVaultIndex("md", many)).toHaveLength(300);
  });
});
