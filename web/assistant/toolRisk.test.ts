import { beforeEach, describe, expect, it, vi } from "vitest";

function memoryStorage(initial: Record<string, string> = {}) {
  const data = new Map(Object.entries(initial));
  return {
    data,
    getItem: (k: string) => data.get(k) ?? null,
    setItem: (k: string, v: string) => void data.set(k, v),
    removeItem: (k: string) => void data.delete(k),
  };
}

async function freshModule(initial: Record<string, string> = {}) {
  vi.resetModules();
  const storage = memoryStorage(initial);
  vi.stubGlobal("window", { localStorage: storage });
  return { storage, mod: await import("./toolRisk") };
}

beforeEach(() => vi.unstubAllGlobals());

describe("tool risk", () => {
  it.each([
    ["search_vault", "search your vault", "read", true, true],
    ["read_vault_file", "read a vault file", "read", true, true],
    ["list_vault_dir", "list a vault folder", "read", true, true],
    ["write_vault_file", "write to your vault", "write", false, true],
    ["delete_vault_file", "delete a vault file", "destructive", false, false],
    ["send_email", "run send_email", "external", false, false],
    ["constructor", "run constructor", "external", false, false],
  ] as const)("%s", async (tool, verb, risk, silent, reversible) => {
    const { mod } = await freshModule();
    expect(mod.toolRisk(tool)).toEqual({ verb, risk, silent, reversible });
    expect(mod.runsSilently(tool)).toBe(silent);
  });

  it("labels each risk class", async () => {
    const { mod } = await freshModule();
    expect(["read", "write", "external", "destructive"].map((r) => mod.riskClassLabel(r as never))).toEqual([
      "Read-only",
      "Writes data",
      "External action",
      "Destructive",
    ]);
  });

  it("an always-allowed tool runs silently, and the choice is stored", async () => {
    const { mod, storage } = await freshModule();
    mod.setAlwaysAllow("write_vault_file", true);
    expect(mod.runsSilently("write_vault_file")).toBe(true);
    expect(JSON.parse(storage.data.get("quelvo.desk.ask.allow")!)).toEqual(["write_vault_file"]);
    mod.setAlwaysAllow("write_vault_file", false);
    expect(mod.runsSilently("write_vault_file")).toBe(false);
  });

  it("unreadable stored values give empty lists", async () => {
    const { mod } = await freshModule({ "quelvo.desk.ask.allow": "{oops", "quelvo.desk.ask.pending": '{"a":1}' });
    expect(mod.alwaysAllowedTools.value.size).toBe(0);
    expect(mod.pendingApprovals.value).toEqual([]);
  });

  it("pending approvals are capped and their large details shortened", async () => {
    const { mod, storage } = await freshModule();
    for (let i = 0; i < 105; i++) {
      mod.addPendingApproval({ id: "t" + i, tool: "write_vault_file", summary: "", detail: { content: "x".repeat(i === 104 ? 50_000 : 10) }, createdAt: i });
    }
    const stored = JSON.parse(storage.data.get("quelvo.desk.ask.pending")!) as Array<{ id: string; detail: unknown }>;
    expect(stored).toHaveLength(100);
    expect(stored[0]!.id).toBe("t5");
    expect(stored[0]!.detail).toEqual({ content: "x".repeat(10) });
    const last = stored[99]!.detail as string;
    expect(typeof last).toBe("string");
    expect(last.length).toBe(mod.maxStoredDetailChars);
    mod.removePendingApproval("t5");
    expect(mod.pendingApprovals.value.map((p) => p.id)).not.toContain("t5");
  });
});
