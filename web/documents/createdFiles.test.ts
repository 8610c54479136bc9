import { beforeEach, describe, expect, it, vi } from "vitest";

class MemoryStorage {
  data = new Map<string, string>();
  failWrites = false;
  getItem(key: string) { return this.data.get(key) ?? null; }
  setItem(key: string, value: string) {
    if (this.failWrites) throw new Error("quota");
    this.data.set(key, value);
  }
  removeItem(key: string) { this.data.delete(key); }
}

async function freshModule(stored: string | null, storage = new MemoryStorage()) {
  if (stored !== null) storage.data.set("quelvo.created-files", stored);
  vi.resetModules();
  vi.stubGlobal("window", { localStorage: storage, location: { hash: "" }, addEventListener: () => undefined });
  return { mod: await import("./createdFiles"), storage };
}

describe("createdFiles", () => {
  beforeEach(() => vi.unstubAllGlobals());

  it.each([
    ["nothing stored", null, []],
    ["text that is not JSON", "{nope", []],
    ["a JSON object", '{"a":1}', []],
    ["an array with non-text entries", '["a.md", 3, null, "b.md"]', ["a.md", "b.md"]],
  ])("starts from %s", async (_label, stored, expected) => {
    const { mod } = await freshModule(stored);
    expect(mod.createdFiles.value).toEqual(expected);
  });

  it("keeps at most 200 stored entries at start", async () => {
    const long = JSON.stringify(Array.from({ length: 250 }, (_, i) => `n/${i}.md`));
    const { mod } = await freshModule(long);
    expect(mod.createdFiles.value).toHaveLength(200);
    expect(mod.createdFiles.value[0]).toBe("n/0.md");
  });

  it("remembers newest first, without duplicates or leading slashes, and persists", async () => {
    const { mod, storage } = await freshModule(null);
    mod.rememberCreatedFile("/notes/a.md");
    mod.rememberCreatedFile("notes/b.md");
    mod.rememberCreatedFile("//notes/a.md");
    mod.rememberCreatedFile("///");
    expect(mod.createdFiles.value).toEqual(["notes/a.md", "notes/b.md"]);
    expect(JSON.parse(storage.data.get("quelvo.created-files")!)).toEqual(["notes/a.md", "notes/b.md"]);
    expect(mod.isCreatedFile("/notes/a.md")).toBe(true);
    expect(mod.isCreatedFile("notes/a")).toBe(false);
  });

  it("drops the oldest path when the 201st distinct path arrives", async () => {
    const { mod } = await freshModule(null);
    for (let i = 0; i < 201; i++) mod.rememberCreatedFile(`p/${i}.md`);
    expect(mod.createdFiles.value).toHaveLength(200);
    expect(mod.isCreatedFile("p/0.md")).toBe(false);
    expect(mod.createdFiles.value[0]).toBe("p/200.md");
  });

  it("keeps working in memory when storage refuses writes", async () => {
    const storage = new MemoryStorage();
    storage.failWrites = true;
    const { mod } = await freshModule(null, storage);
    mod.rememberCreatedFile("lists/x.md");
    expect(mod.isCreatedFile("lists/x.md")).toBe(true);
  });
});
