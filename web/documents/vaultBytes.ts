/**
 * The vault byte loader: how the document viewer reads a file's bytes.
 *
 * - `loadVaultBytes(path)`: the installed loader's bytes, else `fetchVaultBytes`.
 * - `fetchVaultBytes(path)`: a plain same-origin read with cookies only.
 * - `setVaultByteLoader` / `installVaultByteLoader`: swap the loader; the canvas installs the
 *   API-client loader once per page, so reads carry the bearer token and organisation header.
 */
import { apiGetRaw } from "../core/api";
import { vaultFileEndpoint } from "../core/conflictCopies";

export type VaultByteLoader = (path: string) => Promise<ArrayBuffer>;

let installed: VaultByteLoader | null = null;
let apiLoaderInstalled = false;

export function setVaultByteLoader(loader: VaultByteLoader | null): void {
  installed = loader;
}

export function vaultFileUrl(path: string): string {
  return vaultFileEndpoint(path);
}

export async function fetchVaultBytes(path: string): Promise<ArrayBuffer> {
  const res = await fetch(vaultFileUrl(path), { method: "GET", credentials: "include" });
  if (!res.ok) throw new Error(`vault fetch failed (${res.status} ${res.statusText}) for ${path}`);
  return res.arrayBuffer();
}

export function loadVaultBytes(path: string): Promise<ArrayBuffer> {
  return installed ? installed(path) : fetchVaultBytes(path);
}

/** Reads through the API client (bearer token, active-organisation header); no `orgQuery`. */
async function readThroughApi(path: string): Promise<ArrayBuffer> {
  const res = await apiGetRaw(vaultFileUrl(path));
  return res.arrayBuffer();
}

export function installVaultByteLoader(): void {
  if (apiLoaderInstalled) return;
  apiLoaderInstalled = true;
  setVaultByteLoader(readThroughApi);
}
