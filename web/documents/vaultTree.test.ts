import { beforeEach, describe, expect, it, vi } from "vitest";

const reply = vi.hoisted(() => ({ value: undefined as unknown, fail: false, paths: [] as string[] }));
vi.mock("../core/api", () => ({
  apiGetJson: vi.fn(async (path: string) => {
    reply.paths.push(path);
    if (reply.fail) throw new Error("api 500: down");
    return reply.value;
  }),
}));
vi.mock("../core/orgs", () => ({ orgQuery: () => "&org=o%201" }));

import { listVaultFolder } from "./vaultTree";
import { vaultNodesFromReply } from "./vaultNode";

describe("vaultNodesFromReply", () => {
  it.each([
    [null, []],
    [{}, []],
    [{ nodes: "x" }, []],
    [
      { nodes: [{ path: "notes/a.md", name: "a.md", is_dir: false, size: 12 }, { path: "notes/sub", is_dir: true }, { name: "no path" }, 7] },
      [{ path: "notes/a.md", name: "a.md", is_dir: false, size: 12 }, { path: "notes/sub", name: "sub", is_dir: true }],
    ],
  ])("%j", (raw, expected) => expect(vaultNodesFromReply(raw)).toEqual(expected));
});

describe("listVaultFolder", () => {
  beforeEach(() => {
    reply.fail = false;
    reply.paths = [];
  });

  it("asks for one level with the encoded prefix and the organisation", async () => {
    reply.value = { nodes: [{ path: "a b/c.md", name: "c.md", is_dir: false }] };
    expect(await listVaultFolder("a b")).toEqual([{ path: "a b/c.md", name: "c.md", is_dir: false }]);
    expect(reply.paths).toEqual(["/api/mobile/vault/tree?prefix=a%20b&org=o%201"]);
  });

  it("a failed request is an empty folder, never an exception", async () => {
    reply.fail = true;
    await expect(listVaultFolder("notes")).resolves.toEqual([]);
  });
});
