/**
 * Small text helpers the views share: path cleaning, key humanising, capitalising and
 * the one file-size format every listing uses.
 */

/** The path without any leading or trailing "/"; an absent value gives "". */
export function trimSlashes(path: string | null | undefined): string {
  if (!path) return "";
  let start = 0;
  let end = path.length;
  while (start < end && path[start] === "/") start++;
  while (end > start && path[end - 1] === "/") end--;
  return path.slice(start, end);
}

/** Every run of "-" and "_" becomes one space, then trimmed: "client__alpha-x " → "client alpha x". */
export function humanizeKey(key: string | null | undefined): string {
  return (key ?? "").replace(/[-_]+/g, " ").trim();
}

/** The first character in upper case; empty or absent text comes back unchanged. */
export function capitalize<T extends string | null | undefined>(text: T): T {
  if (!text) return text;
  return (text.charAt(0).toUpperCase() + text.slice(1)) as T;
}

/** "" when absent; bytes below 1 KB, then KB and MB with one decimal. */
export function formatFileSize(bytes: number | null | undefined): string {
  if (bytes === null || bytes === undefined || !Number.isFinite(bytes)) return "";
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

/**
 * The accessible name of a control that acts on one item of a list ("Mark done: Send the
 * deck"), so a screen reader says which item; the bare action when the item has no text.
 */
export function itemActionName(action: string, item: string | null | undefined): string {
  const text = (item ?? "").replace(/\s+/g, " ").trim();
  return text === "" ? action : `${action}: ${text}`;
}
