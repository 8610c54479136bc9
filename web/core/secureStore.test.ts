import { describe, expect, it, vi } from "vitest";
import {
  browserStorageBackend,
  containerBackend,
  nativeShellBackend,
  type InvokeFn,
  type PreferencesPlugin,
  type TextStorage,
} from "./secureStore";

function fakeStorage(initial: Record<string, string> = {}): TextStorage & { values: Map<string, string> } {
  const values = new Map(Object.entries(initial));
  return {
    values,
    read: (k) => values.get(k) ?? null,
    write: (k, v) => void values.set(k, v),
    remove: (k) => void values.delete(k),
  };
}

/** The secret store behind kv_*; `working` switches it on and off. */
function fakeKeyring(initial: Record<string, string> = {}) {
  const entries = new Map(Object.entries(initial));
  const state = { working: true };
  const invoke = vi.fn<InvokeFn>(async (cmd, args) => {
    if (!state.working) throw "Secret Service unavailable";
    const key = String(args["key"]);
    if (cmd === "kv_get") return entries.get(key) ?? null;
    if (cmd === "kv_set") return void entries.set(key, String(args["value"]));
    if (cmd === "kv_delete") return void entries.delete(key);
    throw `unknown command ${cmd}`;
  });
  return { entries, state, invoke };
}

describe("native shell backend", () => {
  it("keeps values in the secret store and clears browser-storage leftovers on a successful set", async () => {
    const keyring = fakeKeyring();
    const storage = fakeStorage({ "quelvo.tok.access": "leftover" });
    const store = nativeShellBackend(keyring.invoke, storage);
    await store.set("quelvo.tok.access", "a1");
    expect(keyring.entries.get("quelvo.tok.access")).toBe("a1");
    expect(storage.values.size).toBe(0);
    expect(await store.get("quelvo.tok.access")).toBe("a1");
    expect(await store.get("quelvo.tok.refresh")).toBeNull();
  });

  it("returns an empty text from the secret store as a value", async () => {
    const keyring = fakeKeyring({ k: "" });
    const store = nativeShellBackend(keyring.invoke, fakeStorage({ k: "from storage" }));
    expect(await store.get("k")).toBe("");
  });

  it("keeps a refused value in page memory only and prefers it until the secret store takes a newer one", async () => {
    const keyring = fakeKeyring({ k: "older secret" });
    const storage = fakeStorage();
    const store = nativeShellBackend(keyring.invoke, storage);

    keyring.state.working = false;
    await expect(store.set("k", "newer")).resolves.toBeUndefined();
    expect(storage.values.size).toBe(0);
    keyring.state.working = true;
    expect(await store.get("k")).toBe("newer");

    await store.set("k", "newest");
    expect(keyring.entries.get("k")).toBe("newest");
    keyring.entries.set("k", "changed elsewhere");
    expect(await store.get("k")).toBe("changed elsewhere");
  });

  it("never fails and never writes browser storage while the secret store is down", async () => {
    const keyring = fakeKeyring();
    keyring.state.working = false;
    const storage = fakeStorage();
    const store = nativeShellBackend(keyring.invoke, storage);
    await store.set("quelvo.pkce.verifier", "v");
    expect(await store.get("quelvo.pkce.verifier")).toBe("v");
    expect(await store.get("other")).toBeNull();
    await expect(store.delete("quelvo.pkce.verifier")).resolves.toBeUndefined();
    expect(await store.get("quelvo.pkce.verifier")).toBeNull();
    expect(storage.values.size).toBe(0);
  });

  it("delete removes the secret-store entry, the memory copy and any browser-storage copy", async () => {
    const keyring = fakeKeyring({ k: "v" });
    const storage = fakeStorage({ k: "old" });
    const store = nativeShellBackend(keyring.invoke, storage);
    await store.delete("k");
    expect(keyring.entries.has("k")).toBe(false);
    expect(storage.values.has("k")).toBe(false);
    expect(await store.get("k")).toBeNull();
  });
});

describe("container backend", () => {
  function fakePreferences() {
    const values = new Map<string, string>();
    const plugin: PreferencesPlugin = {
      get: vi.fn(async ({ key }: { key: string }) => ({ value: values.get(key) ?? null })),
      set: vi.fn(async ({ key, value }: { key: string; value: string }) => void values.set(key, value)),
      remove: vi.fn(async ({ key }: { key: string }) => void values.delete(key)),
    };
    return { values, plugin };
  }

  it("writes through the plugin and browser storage, and reads the plugin first", async () => {
    const prefs = fakePreferences();
    const storage = fakeStorage();
    const store = containerBackend(async () => prefs.plugin, storage);
    await store.set("k", "v");
    expect(prefs.values.get("k")).toBe("v");
    expect(storage.values.get("k")).toBe("v");
    storage.values.set("k", "stale");
    expect(await store.get("k")).toBe("v");
    await store.delete("k");
    expect(prefs.values.size + storage.values.size).toBe(0);
  });

  it("falls back to browser storage and retries a plugin load that failed", async () => {
    const prefs = fakePreferences();
    const load = vi.fn<() => Promise<PreferencesPlugin>>()
      .mockRejectedValueOnce(new Error("not yet"))
      .mockResolvedValue(prefs.plugin);
    const storage = fakeStorage({ k: "stored" });
    const store = containerBackend(load, storage);
    expect(await store.get("k")).toBe("stored");
    expect(await store.get("k")).toBe("stored"); // the plugin loaded but has no value
    await store.set("k", "v");
    expect(load).toHaveBeenCalledTimes(2);
    expect(prefs.values.get("k")).toBe("v");
  });
});

describe("browser backend", () => {
  it("stores in browser storage", async () => {
    const storage = fakeStorage();
    const store = browserStorageBackend(storage);
    await store.set("k", "v");
    expect(await store.get("k")).toBe("v");
    await store.delete("k");
    expect(await store.get("k")).toBeNull();
  });
});
