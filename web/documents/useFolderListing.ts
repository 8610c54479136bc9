/**
 * One vault folder's listing for a component: loading, ready with its nodes, or failed.
 * It is read again whenever the folder or the reload counter changes; a reply for a folder
 * that is no longer wanted (or after the component left) is dropped.
 */
import { useEffect, useMemo, useState } from "preact/hooks";
import { failed, loading, ready, type Loaded } from "../core/loaded";
import { latestOnly } from "../core/latest";
import { fetchVaultFolder, type VaultNode } from "./vaultTree";

export function useFolderListing(prefix: string | null, reload: number): Loaded<VaultNode[]> {
  const [listing, setListing] = useState<Loaded<VaultNode[]>>(loading);
  const latest = useMemo(() => latestOnly(), []);
  useEffect(() => {
    if (prefix === null) return;
    const current = latest.begin();
    setListing(loading);
    fetchVaultFolder(prefix).then(
      (nodes) => {
        if (current()) setListing(ready(nodes));
      },
      (error: unknown) => {
        if (current()) setListing(failed(error instanceof Error ? error.message : "listing failed"));
      },
    );
  }, [prefix, reload]);
  useEffect(() => () => latest.drop(), []);
  return listing;
}
