/**
 * One vault folder's listing for a component: loading, ready with its nodes, or failed.
 * It is read again whenever the folder or the reload counter changes; a reply for a folder
 * that is no longer wanted (or after the component left) is dropped.
 *
 * With `keepWhileReading` (a list walked by keys, as in Notes) a listing belongs to its folder:
 * another folder shows "loading" until its own reply, never the previous folder's nodes, and
 * while the folder listed last is read again (a reload, or coming back to it) its nodes stay
 * shown until the new reply replaces them, so the list a person is looking at, and the keys
 * that walk it, do not vanish for the length of a request. Without it every read starts from
 * "loading" (the Files view shows its skeleton rows then).
 */
import { useEffect, useMemo, useState } from "preact/hooks";
import { failed, loading, ready, type Loaded } from "../core/loaded";
import { latestOnly } from "../core/latest";
import { fetchVaultFolder, type VaultNode } from "./vaultTree";

interface HeldListing {
  prefix: string | null;
  listing: Loaded<VaultNode[]>;
}

/** What to show for `prefix` given the listing held now. */
export function listingFor(held: HeldListing, prefix: string | null): Loaded<VaultNode[]> {
  return prefix !== null && held.prefix === prefix ? held.listing : loading;
}

/** The listing held while `prefix` is read again: the folder's own nodes stay, anything else starts over. */
export function heldWhileReading(held: HeldListing, prefix: string): HeldListing {
  return held.prefix === prefix && held.listing.state === "ready" ? held : { prefix, listing: loading };
}

export function useFolderListing(prefix: string | null, reload: number, options: { keepWhileReading?: boolean } = {}): Loaded<VaultNode[]> {
  const keep = options.keepWhileReading === true;
  const [held, setHeld] = useState<HeldListing>({ prefix: null, listing: loading });
  const latest = useMemo(() => latestOnly(), []);
  useEffect(() => {
    if (prefix === null) return;
    const current = latest.begin();
    setHeld((old) => (keep ? heldWhileReading(old, prefix) : { prefix, listing: loading }));
    fetchVaultFolder(prefix).then(
      (nodes) => {
        if (current()) setHeld({ prefix, listing: ready(nodes) });
      },
      (error: unknown) => {
        if (current()) setHeld({ prefix, listing: failed(error instanceof Error ? error.message : "listing failed") });
      },
    );
  }, [prefix, reload]);
  useEffect(() => () => latest.drop(), []);
  return keep ? listingFor(held, prefix) : held.listing;
}
