import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startLocalService, type RunningService } from "../testing";
import { checkLargeVaultSpec } from "./largeVault";

describe("checkLargeVaultSpec", () => {
  it.each([
    [{ files: 10 }, { files: 10, perFolder: 100, root: "bulk" }],
    [{ files: 5000, perFolder: 5000, root: "big/" }, { files: 5000, perFolder: 5000, root: "big" }],
  ])("accepts %j", (raw, spec) => expect(checkLargeVaultSpec(raw)).toEqual({ ok: true, spec }));

  it.each([
    [{}],
    [{ files: 0 }],
    [{ files: 1.5 }],
    [{ files: 100_001 }],
    [{ files: 10, perFolder: 0 }],
    [{ files: 10, root: "../outside" }],
    [{ files: 10, root: "/etc" }],
    [{ files: 10, root: "" }],
  ])("refuses %j", (raw) => expect(checkLargeVaultSpec(raw).ok).toBe(false));
});

describe("generated large vault", () => {
  let svc: RunningService;
  let auth: Record<string, string>;
  beforeAll(async () => {
    svc = await startLocalService({ eventGapMs: 0 });
    auth = { Authorization: `Bearer ${svc.issueTokens().access_token}` };
  }, 60_000);
  afterAll(() => svc.stop());

  const listing = async (prefix: string) =>
    (await svc.request(`/api/mobile/vault/tree?prefix=${encodeURIComponent(prefix)}`, { headers: auth })).json<{ nodes: { path: string; is_dir: boolean }[] }>().nodes;

  it("is written on a control call, spread over numbered folders, and served like any vault file", async () => {
    const res = await svc.request("/__control/vault/generate", { method: "POST", body: JSON.stringify({ files: 250, perFolder: 100 }) });
    expect(res.json()).toEqual({ ok: true, root: "bulk", files: 250, folders: 3 });
    const folders = await listing("bulk");
    expect(folders.map((n) => [n.path, n.is_dir])).toEqual([["bulk/f0", true], ["bulk/f1", true], ["bulk/f2", true]]);
    expect(await listing("bulk/f2")).toHaveLength(50);
    const note = await svc.request(`/api/mobile/vault/file?path=${encodeURIComponent("bulk/f0/note-000.md")}`, { headers: auth });
    expect(note.text).toContain("[[note-001]]");
  });

  it("puts a whole folder in one place when asked", async () => {
    svc.generateLargeVault({ files: 1200, perFolder: 5000, root: "big" });
    expect(await listing("big")).toHaveLength(1200);
  });

  it("refuses a spec outside the limits", async () => {
    const res = await svc.request("/__control/vault/generate", { method: "POST", body: JSON.stringify({ files: 10, root: "../x" }) });
    expect(res.status).toBe(400);
  });
});
