import { describe, expect, it, vi } from "vitest";

vi.mock("../../core/api", () => ({ apiDeleteJson: vi.fn(), apiGetBlobUrl: vi.fn(), apiGetRaw: vi.fn() }));

import { deletePaths } from "./FilesView";

describe("deletePaths", () => {
  it.each([
    ["all succeed, in order", [], { deleted: ["a", "b", "c"], failed: false }, ["a", "b", "c"]],
    ["the second fails: the first stays deleted and the third is never tried", ["b"], { deleted: ["a"], failed: true }, ["a", "b"]],
    ["the first fails", ["a"], { deleted: [], failed: true }, ["a"]],
  ])("%s", async (_name, failing, expected, tried) => {
    const calls: string[] = [];
    const result = await deletePaths(["a", "b", "c"], async (path) => {
      calls.push(path);
      if ((failing as string[]).includes(path)) throw new Error("api 500");
      // An empty 2xx reply reads as null: still a success.
      return null;
    });
    expect(result).toEqual(expected);
    expect(calls).toEqual(tried);
  });
});
