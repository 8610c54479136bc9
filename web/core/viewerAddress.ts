/**
 * The address of a window opened to show one document ("Open in new window"): the app's own
 * page with the vault path in the "viewer" query parameter. Such a window shows that document
 * in the viewer alone instead of the whole shell.
 */
import { pageWindow } from "./host";

/** Longest path an address may name; anything longer is not a vault path a window was opened for. */
const MAX_VIEWER_PATH = 4096;

export function viewerWindowUrl(path: string): string {
  return `/?viewer=${encodeURIComponent(path)}`;
}

/**
 * The vault path a window's query ("?viewer=docs%2Fa.pdf") names, or null when it names none:
 * no parameter, a blank one, one holding control characters, or one too long to be a path.
 */
export function viewerPathFromSearch(search: string): string | null {
  const raw = new URLSearchParams(search).get("viewer");
  if (raw === null || raw.length > MAX_VIEWER_PATH) return null;
  // eslint-disable-next-line no-control-regex
  if (/[\u0000-\u001f\u007f]/.test(raw)) return null;
  const path = raw.trim().replace(/^\/+/, "");
  return path === "" ? null : path;
}

/** The path this window was opened to show, read from its own address; null for an ordinary window. */
export function viewerWindowPath(): string | null {
  const search = pageWindow()?.location.search;
  return search ? viewerPathFromSearch(search) : null;
}
