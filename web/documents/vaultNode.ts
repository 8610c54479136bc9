/** One entry of a vault folder listing, as the service sends it. */
export interface VaultNode {
  /** Relative to the vault root; views trim leading and trailing "/" before use. */
  path: string;
  name: string;
  is_dir: boolean;
  size?: number;
}

function nodeFromReply(value: unknown): VaultNode | null {
  if (typeof value !== "object" || value === null) return null;
  const record = value as Record<string, unknown>;
  if (typeof record.path !== "string") return null;
  const name = typeof record.name === "string" ? record.name : record.path.split("/").filter(Boolean).pop() ?? "";
  const node: VaultNode = { path: record.path, name, is_dir: record.is_dir === true };
  if (typeof record.size === "number" && Number.isFinite(record.size)) node.size = record.size;
  return node;
}

/** The `nodes` of a listing reply; a missing list is empty and malformed entries are dropped. */
export function vaultNodesFromReply(reply: unknown): VaultNode[] {
  const nodes = typeof reply === "object" && reply !== null ? (reply as Record<string, unknown>).nodes : undefined;
  if (!Array.isArray(nodes)) return [];
  return nodes.map(nodeFromReply).filter((node): node is VaultNode => node !== null);
}
