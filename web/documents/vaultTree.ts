/**
 * Vault folder listings of "/api/mobile/vault/tree", one level at a time. `fetchVaultFolder`
 * fails like any API call; `listVaultFolder` never throws and turns every failure into an
 * empty list.
 */
import { apiGetJson } from "../core/api";
import { EndpointTable } from "../core/endpoints";
import { orgQuery } from "../core/orgs";
import { vaultNodesFromReply, type VaultNode } from "./vaultNode";

export type { VaultNode };

export function vaultTreePath(prefix: string): string {
  return `${EndpointTable.vaultTree}?prefix=${encodeURIComponent(prefix)}${orgQuery()}`;
}

/** One folder level; rejects when the request fails. */
export async function fetchVaultFolder(prefix: string): Promise<VaultNode[]> {
  return vaultNodesFromReply(await apiGetJson(vaultTreePath(prefix)));
}

/** One folder level, or an empty list on any failure. */
export async function listVaultFolder(prefix: string): Promise<VaultNode[]> {
  try {
    return await fetchVaultFolder(prefix);
  } catch {
    return [];
  }
}
