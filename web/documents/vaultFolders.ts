/** Whether a vault path names a folder, from its parent's listing. */
import { apiGetJson } from "../core/api";
import { EndpointTable } from "../core/endpoints";
import { vaultNodesFromReply } from "./vaultNode";

export function parentOf(path: string): string {
  const clean = path.replace(/^\/+|\/+$/g, "");
  const slash = clean.lastIndexOf("/");
  return slash < 0 ? "" : clean.slice(0, slash);
}

export async function isVaultFolder(path: string): Promise<boolean> {
  const clean = path.replace(/^\/+|\/+$/g, "");
  if (clean === "") return true;
  const reply = await apiGetJson(`${EndpointTable.vaultTree}?prefix=${encodeURIComponent(parentOf(clean))}`);
  return vaultNodesFromReply(reply).some((node) => node.is_dir && node.path.replace(/^\/+|\/+$/g, "") === clean);
}
