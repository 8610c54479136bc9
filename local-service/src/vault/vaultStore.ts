// One organisation's vault: a folder on disk reached only through checked relative paths.
import { existsSync, mkdirSync, readdirSync, readFileSync, realpathSync, rmSync, statSync } from "node:fs";
import { dirname, join, relative, resolve, sep } from "node:path";
import { baseName } from "./vaultPath";
import { writeFileAtomic } from "../store/atomicFile";
import type { FileJournal } from "../store/fileJournal";

export interface VaultNode {
  path: string;
  name: string;
  is_dir: boolean;
  size: number;
}

export type VaultResult<T> = { ok: true; value: T } | { ok: false; status: 400 | 404 | 409; reason: string };

const fail = <T>(status: 400 | 404 | 409, reason: string): VaultResult<T> => ({ ok: false, status, reason });

export class VaultStore {
  readonly root: string;

  /** `journal`: the write this vault serves, whose journal can put its files back (none: written at once). */
  constructor(root: string, private readonly journal: FileJournal | null = null) {
    mkdirSync(root, { recursive: true });
    this.root = realpathSync(root);
  }

  /** The same vault for one write: its files are written through the write's journal. */
  within(journal: FileJournal): VaultStore {
    return new VaultStore(this.root, journal);
  }

  /** Absolute location of a checked relative path; null when it would leave the vault (e.g. via a link). */
  private locate(path: string): string | null {
    const target = resolve(this.root, path);
    if (target !== this.root && !target.startsWith(this.root + sep)) return null;
    // Follow links of the deepest existing ancestor so a link inside the vault cannot point outside it.
    let probe = target;
    while (!existsSync(probe)) probe = dirname(probe);
    const real = realpathSync(probe);
    if (real !== this.root && !real.startsWith(this.root + sep)) return null;
    return target;
  }

  list(prefix: string): VaultResult<VaultNode[]> {
    const dir = this.locate(prefix);
    if (!dir) return fail(400, "path leaves the vault");
    if (!existsSync(dir)) return fail(404, "no such folder");
    if (!statSync(dir).isDirectory()) return fail(400, "not a folder");
    const nodes: VaultNode[] = [];
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      if (entry.name.startsWith(".")) continue;
      const full = join(dir, entry.name);
      const isDir = entry.isDirectory();
      nodes.push({
        path: prefix ? `${prefix}/${entry.name}` : entry.name,
        name: entry.name,
        is_dir: isDir,
        size: isDir ? 0 : statSync(full).size,
      });
    }
    nodes.sort((a, b) => (a.is_dir === b.is_dir ? a.name.localeCompare(b.name) : a.is_dir ? -1 : 1));
    return { ok: true, value: nodes };
  }

  read(path: string): VaultResult<Buffer> {
    if (path === "") return fail(400, "path is empty");
    const file = this.locate(path);
    if (!file) return fail(400, "path leaves the vault");
    if (!existsSync(file)) return fail(404, "no such file");
    if (statSync(file).isDirectory()) return fail(400, "path names a folder");
    return { ok: true, value: readFileSync(file) };
  }

  exists(path: string): boolean {
    const file = this.locate(path);
    return file !== null && existsSync(file);
  }

  write(path: string, bytes: Buffer): VaultResult<{ created: boolean; size: number }> {
    if (path === "") return fail(400, "path is empty");
    const file = this.locate(path);
    if (!file) return fail(400, "path leaves the vault");
    const existed = existsSync(file);
    if (existed && statSync(file).isDirectory()) return fail(409, "path names a folder");
    if (this.journal) {
      this.journal.replace(file, bytes);
    } else {
      mkdirSync(dirname(file), { recursive: true });
      writeFileAtomic(file, bytes);
    }
    return { ok: true, value: { created: !existed, size: bytes.length } };
  }

  delete(path: string): VaultResult<null> {
    if (path === "") return fail(400, "the vault root cannot be deleted");
    const file = this.locate(path);
    if (!file) return fail(400, "path leaves the vault");
    if (!existsSync(file)) return fail(404, "no such file");
    if (statSync(file).isDirectory()) {
      if (readdirSync(file).length > 0) return fail(409, "folder is not empty");
      rmSync(file, { recursive: true });
    } else {
      rmSync(file);
    }
    return { ok: true, value: null };
  }

  /** Every file of the vault (relative paths), depth first in name order. */
  allFiles(): string[] {
    const out: string[] = [];
    const walk = (dir: string) => {
      const entries = readdirSync(dir, { withFileTypes: true }).sort((a, b) => a.name.localeCompare(b.name));
      for (const entry of entries) {
        if (entry.name.startsWith(".")) continue;
        const full = join(dir, entry.name);
        if (entry.isDirectory()) walk(full);
        else if (entry.isFile()) out.push(relative(this.root, full).split(sep).join("/"));
      }
    };
    walk(this.root);
    return out;
  }

  /** A path in the folder for a new file named after the slug that does not exist yet. */
  freshPath(folder: string, slug: string, ext: string): string {
    const prefix = folder ? `${folder}/` : "";
    for (let n = 1; ; n++) {
      const candidate = `${prefix}${slug}${n === 1 ? "" : `-${n}`}.${ext}`;
      if (!this.exists(candidate)) return candidate;
    }
  }
}

export function slugify(title: string): string {
  const slug = title
    .normalize("NFKD")
    .replace(/[\u0300-\u036f]/g, "")
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "")
    .slice(0, 60)
    .replace(/-+$/g, "");
  return slug || "untitled";
}

export { baseName };
