// A generated large vault for tests and benchmarks: many small Markdown files spread over
// numbered folders under one root folder, written into an organisation's vault on request.
import { checkVaultPath } from "./vaultPath";
import type { VaultStore } from "./vaultStore";

export interface LargeVaultSpec {
  /** Number of files to write (1..100000). */
  files: number;
  /** Files per folder (1..10000); all in one folder when it is at least `files`. */
  perFolder?: number;
  /** Folder that holds the generated tree (default "bulk"). */
  root?: string;
}

export interface LargeVaultResult {
  root: string;
  files: number;
  folders: number;
}

export const MAX_GENERATED_FILES = 100_000;
const MAX_PER_FOLDER = 10_000;

const pad = (n: number, width: number) => String(n).padStart(width, "0");

/** Checks a spec from outside; a text reason when it is unusable. */
export function checkLargeVaultSpec(raw: unknown): { ok: true; spec: Required<LargeVaultSpec> } | { ok: false; reason: string } {
  if (typeof raw !== "object" || raw === null) return { ok: false, reason: "give files" };
  const r = raw as Record<string, unknown>;
  const files = r.files;
  if (typeof files !== "number" || !Number.isInteger(files) || files < 1 || files > MAX_GENERATED_FILES) {
    return { ok: false, reason: `files must be a whole number in 1..${MAX_GENERATED_FILES}` };
  }
  const perFolder = r.perFolder ?? 100;
  if (typeof perFolder !== "number" || !Number.isInteger(perFolder) || perFolder < 1 || perFolder > MAX_PER_FOLDER) {
    return { ok: false, reason: `perFolder must be a whole number in 1..${MAX_PER_FOLDER}` };
  }
  const root = checkVaultPath(typeof r.root === "string" ? r.root : "bulk", { allowTrailingSlash: true });
  if (!root.ok || root.path === "") return { ok: false, reason: "root must be a folder inside the vault" };
  return { ok: true, spec: { files, perFolder, root: root.path } };
}

/** A note's text: a heading, a tag and a link to its neighbour, so link and tag indexes have work. */
function noteText(index: number, total: number, width: number): string {
  const next = (index + 1) % total;
  return `# Note ${pad(index, width)}\n\nGenerated for load tests. #bulk #group-${index % 10}\n\nSee [[note-${pad(next, width)}]].\n`;
}

export function generateLargeVault(vault: VaultStore, spec: Required<LargeVaultSpec>): LargeVaultResult {
  const width = String(spec.files).length;
  const single = spec.perFolder >= spec.files;
  const folders = single ? 1 : Math.ceil(spec.files / spec.perFolder);
  const folderWidth = String(folders).length;
  for (let i = 0; i < spec.files; i++) {
    const folder = single ? spec.root : `${spec.root}/f${pad(Math.floor(i / spec.perFolder), folderWidth)}`;
    const written = vault.write(`${folder}/note-${pad(i, width)}.md`, Buffer.from(noteText(i, spec.files, width), "utf8"));
    if (!written.ok) throw new Error(written.reason);
  }
  return { root: spec.root, files: spec.files, folders };
}
