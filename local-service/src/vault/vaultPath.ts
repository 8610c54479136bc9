// Vault paths come from clients; only relative paths inside the vault are accepted.

export type VaultPathResult = { ok: true; path: string } | { ok: false; reason: string };

/**
 * Checks a client-given vault path and returns it normalised ("a/b/c", no leading or trailing
 * slash). Absolute paths, ".." segments, backslashes, drive letters and control characters are
 * refused; "." segments and repeated slashes are dropped. The empty path names the vault root.
 */
export function checkVaultPath(raw: string, opts: { allowTrailingSlash?: boolean } = {}): VaultPathResult {
  if (raw.startsWith("/")) return { ok: false, reason: "absolute paths are not allowed" };
  if (raw.includes("\\")) return { ok: false, reason: "backslashes are not allowed" };
  if (/[\u0000-\u001f\u007f]/.test(raw)) return { ok: false, reason: "control characters are not allowed" };
  if (/^[A-Za-z]:/.test(raw)) return { ok: false, reason: "drive paths are not allowed" };
  if (raw.endsWith("/") && raw !== "" && !opts.allowTrailingSlash) {
    return { ok: false, reason: "path names a folder" };
  }
  const segments: string[] = [];
  for (const segment of raw.split("/")) {
    if (segment === "" || segment === ".") continue;
    if (segment === "..") return { ok: false, reason: "'..' is not allowed in vault paths" };
    segments.push(segment);
  }
  return { ok: true, path: segments.join("/") };
}

export function baseName(path: string): string {
  const i = path.lastIndexOf("/");
  return i < 0 ? path : path.slice(i + 1);
}

export function extensionOf(path: string): string {
  const name = baseName(path);
  const dot = name.lastIndexOf(".");
  return dot <= 0 ? "" : name.slice(dot + 1).toLowerCase();
}
