/**
 * The whole-vault index behind the Files search: every file found by walking the vault
 * folder by folder from the root, at most 4000 files and 800 folder reads, built once per
 * page and published in snapshots so search works while it runs.
 */
import { signal } from "@preact/signals";
import { listVaultFolder, type VaultNode } from "../vaultTree";

export const MAX_INDEX_FILES = 4000;
export const MAX_INDEX_FOLDER_READS = 800;
export const PUBLISH_EVERY_READS = 8;
export const MAX_SEARCH_RESULTS = 300;

export const vaultIndexFiles = signal<readonly VaultNode[]>([]);
export const vaultIndexing = signal(false);

let started = false;

export async function buildVaultIndex(listFolder: (prefix: string) => Promise<VaultNode[]> = listVaultFolder): Promise<void> {
  if (started) return;
  started = true;
  vaultIndexing.value = true;
  try {
    const files: VaultNode[] = [];
    const queue: string[] = [""];
    let reads = 0;
    // The limits are checked before each read, so the last folder read is kept whole.
    while (queue.length > 0 && files.length < MAX_INDEX_FILES && reads < MAX_INDEX_FOLDER_READS) {
      const folder = queue.shift()!;
      reads++;
      const nodes = await listFolder(folder).catch((): VaultNode[] => []);
      for (const node of nodes) {
        if (node.is_dir) queue.push(node.path);
        else files.push(node);
      }
      if (reads % PUBLISH_EVERY_READS === 0) vaultIndexFiles.value = files.slice();
    }
    vaultIndexFiles.value = files.slice();
  } finally {
    vaultIndexing.value = false;
  }
}

/** For tests: forget that the build ran. */
export function resetVaultIndex(): void {
  started = false;
  vaultIndexFiles.value = [];
  vaultIndexing.value = false;
}

/** Lower-cased names and paths per published snapshot, made once so a keystroke only compares. */
const searchKeys = new WeakMap<readonly VaultNode[], { name: string; path: string }[]>();

function keysOf(files: readonly VaultNode[]): { name: string; path: string }[] {
  let keys = searchKeys.get(files);
  if (!keys) {
    keys = files.map((f) => ({ name: f.name.toLowerCase(), path: f.path.toLowerCase() }));
    searchKeys.set(files, keys);
  }
  return keys;
}

/** Files whose name or path contains the trimmed, lower-cased query, in index order, at most 300. */
export function searchVaultIndex(query: string, files: readonly VaultNode[] = vaultIndexFiles.value): VaultNode[] {
  const q = query.trim().toLowerCase();
  if (!q) return [];
  const keys = keysOf(files);
  const found: VaultNode[] = [];
  for (let i = 0; i < files.length; i++) {
    if (keys[i].name.includes(q) || keys[i].path.includes(q)) {
      found.push(files[i]);
      if (found.length >= MAX_SEARCH_RESULTS) break;
    }
  }
  return found;
}
