/**
 * Vault folder listings: the `VaultNode` record of "/api/mobile/vault/tree" and the one-level
 * listing the views share. `fetchVaultFolder` fails like any API call; `listVaultFolder`
 * never throws and turns every failure into an empty list.
 */
import { apiGetJson } from "../core/api";
import { EndpointTable } from "../core/endpoints";
import { orgQuery } from "../core/orgs";

export interface VaultNode {
  path: string;
  name: string;
  is_dir: boolean;
  /** Bytes; absent when the server sends none (folders). */
  size?: number;
}

/** A node from one entry of the reply, or null when the entry has no usable path. */
export function vaultNodeFromReply(raw: unknown): VaultNode | null {
  if (typeof raw !== "object" || raw === null) return null;
  const r = raw as Record<string, unknown>;
  if (typeof r.path !== "string" || r.path === "") return null;
  const name = typeof r.name === "string" && r.name !== "" ? r.name : r.path.replace(/\/+$/, "").split("/").pop() ?? r.path;
  const node: VaultNode = { path: r.path, name, is_dir: r.is_dir === true };
  if (typeof r.size === "number" && Number.isFinite(r.size) && r.size >= 0) node.size = r.size;
  return node;
}

/** The reply's `nodes`; a reply without them (or not an object) has none. */
export function vaultNodesFromReply(raw: unknown): VaultNode[] {
  const nodes = typeof raw === "object" && raw !== null ? (raw as { nodes?: unknown }).nodes : undefined;
  if (!Array.isArray(nodes)) return [];
  const out: VaultNode[] = [];
  for (const entry of nodes) {
    const node = vaultNodeFromReply(entry);
    if (node) out.push(node);
  }
  return out;
}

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
