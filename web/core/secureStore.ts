/**
 * SecureStore: where the client keeps tokens and sign-in values.
 *
 * One instance per page (`secureStore()`), its backend chosen once by host kind:
 * - desktop shell: the desktop secret store through the kv_get/kv_set/kv_delete commands.
 *   A value the secret store refused is kept in page memory for the page's life and never
 *   written to browser storage, so secrets never land on disk in the clear.
 * - mobile container: the container's Preferences plugin, mirrored in browser storage.
 * - browser: browser storage.
 * No operation ever fails; an unreadable value reads as null.
 */
import { invoke as ipcInvoke } from "../native/core";
import { capacitorGlobal, hostKind, type HostKind } from "./host";
import { readStored, removeStored, writeStored } from "./browserStorage";

export interface SecureStore {
  get(key: string): Promise<string | null>;
  set(key: string, value: string): Promise<void>;
  delete(key: string): Promise<void>;
}

/** Key-value text storage whose operations never throw (browser storage in the page). */
export interface TextStorage {
  read(key: string): string | null;
  write(key: string, value: string): void;
  remove(key: string): void;
}

export const pageStorage: TextStorage = { read: readStored, write: writeStored, remove: removeStored };

export type InvokeFn = (cmd: string, args: Record<string, unknown>) => Promise<unknown>;

export function browserStorageBackend(storage: TextStorage = pageStorage): SecureStore {
  return {
    get: async (key) => storage.read(key),
    set: async (key, value) => storage.write(key, value),
    delete: async (key) => storage.remove(key),
  };
}

export function nativeShellBackend(invoke: InvokeFn = ipcInvoke, storage: TextStorage = pageStorage): SecureStore {
  // Values the secret store refused to take; they win over whatever the secret store still holds.
  const unsaved = new Map<string, string>();
  return {
    async get(key) {
      const pending = unsaved.get(key);
      if (pending !== undefined) return pending;
      try {
        const value = await invoke("kv_get", { key });
        return typeof value === "string" ? value : null;
      } catch {
        return null;
      }
    },
    async set(key, value) {
      try {
        await invoke("kv_set", { key, value });
        unsaved.delete(key);
        // A copy an older client left in browser storage must not outlive the secret-store entry.
        storage.remove(key);
      } catch {
        unsaved.set(key, value);
      }
    },
    async delete(key) {
      unsaved.delete(key);
      try {
        await invoke("kv_delete", { key });
      } catch {
        /* an entry the secret store cannot remove stays there; the page forgets it anyway */
      }
      storage.remove(key);
    },
  };
}

/** The operations of the container's Preferences plugin that the client uses. */
export interface PreferencesPlugin {
  get(options: { key: string }): Promise<{ value: string | null }>;
  set(options: { key: string; value: string }): Promise<void>;
  remove(options: { key: string }): Promise<void>;
}

export function loadContainerPreferences(): Promise<PreferencesPlugin> {
  const plugin = capacitorGlobal()?.Plugins?.["Preferences"] as PreferencesPlugin | undefined;
  return plugin ? Promise.resolve(plugin) : Promise.reject(new Error("Preferences plugin not available"));
}

export function containerBackend(
  loadPlugin: () => Promise<PreferencesPlugin> = loadContainerPreferences,
  storage: TextStorage = pageStorage,
): SecureStore {
  // Kept once loaded; a failed load is forgotten so the next operation tries again.
  let loaded: Promise<PreferencesPlugin> | null = null;
  const plugin = (): Promise<PreferencesPlugin> => {
    if (!loaded) {
      loaded = loadPlugin().catch((err: unknown) => {
        loaded = null;
        throw err;
      });
    }
    return loaded;
  };
  return {
    async get(key) {
      try {
        const reply = await (await plugin()).get({ key });
        if (reply && reply.value !== null && reply.value !== undefined) return reply.value;
      } catch {
        /* fall through to browser storage */
      }
      return storage.read(key);
    },
    async set(key, value) {
      try {
        await (await plugin()).set({ key, value });
      } catch {
        /* browser storage below still keeps it */
      }
      storage.write(key, value);
    },
    async delete(key) {
      try {
        await (await plugin()).remove({ key });
      } catch {
        /* browser storage below is still cleared */
      }
      storage.remove(key);
    },
  };
}

export function createSecureStore(kind: HostKind): SecureStore {
  switch (kind) {
    case "desktop":
      return nativeShellBackend();
    case "container":
      return containerBackend();
    case "browser":
      return browserStorageBackend();
  }
}

let instance: SecureStore | null = null;

/** The page's one SecureStore; the backend is chosen at the first call and never changes. */
export function secureStore(): SecureStore {
  instance ??= createSecureStore(hostKind());
  return instance;
}
