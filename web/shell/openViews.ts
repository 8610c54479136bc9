/**
 * The strip of views opened since the page loaded: navigation keys in the order
 * of their first visit. Home never gets a chip. Never stored.
 */
import { signal } from "@preact/signals";
import { navEntry } from "./navigation";

export const openViews = signal<string[]>([]);

/** The list after visiting `key`: appended unless it is home or already there. */
export function withVisited(list: readonly string[], key: string): string[] {
  return key === "home" || list.includes(key) ? [...list] : [...list, key];
}

export interface ClosedView {
  list: string[];
  /** Where to go, when the closed chip was the current view. */
  route?: string;
}

/**
 * Closing a chip. When it was the current view, the shell goes to the chip that
 * now holds its position, else to the new last chip, else home.
 */
export function withClosed(list: readonly string[], key: string, currentKey: string): ClosedView {
  const at = list.indexOf(key);
  if (at < 0) return { list: [...list] };
  const remaining = list.filter((k) => k !== key);
  if (key !== currentKey) return { list: remaining };
  const nextKey = remaining[at] ?? remaining[remaining.length - 1];
  return { list: remaining, route: nextKey === undefined ? "/home" : navEntry(nextKey)?.route ?? "/home" };
}
