/** Whether a vault path names a folder, from its parent's listing. */
import { fetchVaultFolder } from "./vaultTree";

const trimmed = (path: string) => path.replace(/^\/+|\/+$/g, "");

export function parentOf(path: string): string {
  const clean = trimmed(path);
  const slash = clean.lastIndexOf("/");
  return slash < 0 ? "" : clean.slice(0, slash);
}

export async function isVaultFolder(path: string): Promise<boolean> {
  const clean = trimmed(path);
  if (clean === "") return true;
  const nodes = await fetchVaultFolder(parentOf(clean));
  return nodes.some((node) => node.is_dir && trimmed(node.path) === clean);
}
