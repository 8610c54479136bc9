// The files one accepted write changes, changed so that all of them can be put back: a write
// that fails part-way (a full disk, a folder where a file should be) leaves every file as it
// was before the request, so a reply of 500 never hides a change a later read would show.
//
// A replaced file's new text goes to a hidden file beside it, the old one is kept under a
// second hidden name (a hard link, which takes no room), and a rename puts the new one in
// place. An append remembers the length the file had. Undoing renames the old file back and
// cuts appends back to their length; neither needs room on the disk.
import { closeSync, copyFileSync, existsSync, linkSync, mkdirSync, openSync, renameSync, rmSync, statSync, truncateSync, writeSync } from "node:fs";
import { basename, dirname, join } from "node:path";

/** The one step that takes room on the disk: writing bytes to an open file. Tests put in one that runs out. */
export interface Disk {
  /** Writes some of `data` to `fd` at its current end or position, and says how many bytes went. */
  write(fd: number, data: Uint8Array): number;
}

export const realDisk: Disk = { write: (fd, data) => writeSync(fd, data) };

function writeAll(disk: Disk, fd: number, data: Uint8Array): void {
  let done = 0;
  while (done < data.length) done += disk.write(fd, data.subarray(done));
}

const bytesOf = (data: string | Uint8Array) => (typeof data === "string" ? Buffer.from(data, "utf8") : data);

const hidden = (file: string, role: string) => join(dirname(file), `.${basename(file)}.${process.pid}.${role}`);

export class FileJournal {
  private readonly undoSteps: Array<() => void> = [];
  private readonly leftovers: string[] = [];
  /** Files replaced so far: their state before this journal is already recorded. */
  private readonly replaced = new Set<string>();

  constructor(private readonly disk: Disk = realDisk) {}

  /** Puts `data` in place of `file` (or creates it); the old text stays until `finish`. */
  replace(file: string, data: string | Uint8Array): void {
    const madeFolder = mkdirSync(dirname(file), { recursive: true });
    if (madeFolder !== undefined) this.undoSteps.push(() => rmSync(madeFolder, { recursive: true, force: true }));
    const partial = hidden(file, "partial");
    const before = hidden(file, "before");
    const first = !this.replaced.has(file);
    let kept = false;
    try {
      const fd = openSync(partial, "w");
      try {
        writeAll(this.disk, fd, bytesOf(data));
      } finally {
        closeSync(fd);
      }
      if (first && existsSync(file)) {
        rmSync(before, { force: true });
        keepOld(file, before);
        kept = true;
      }
      renameSync(partial, file);
    } catch (err) {
      rmSync(partial, { force: true });
      if (kept) rmSync(before, { force: true });
      throw err;
    }
    if (!first) return;
    this.replaced.add(file);
    if (kept) {
      this.undoSteps.push(() => renameSync(before, file));
      this.leftovers.push(before);
    } else {
      this.undoSteps.push(() => rmSync(file, { force: true }));
    }
  }

  /** Adds `data` at the end of `file` (creating it); a write that stops part-way is cut back at once. */
  append(file: string, data: string | Uint8Array): void {
    const length = existsSync(file) ? statSync(file).size : null;
    const putBack = () => (length === null ? rmSync(file, { force: true }) : truncateSync(file, length));
    const fd = openSync(file, "a");
    try {
      writeAll(this.disk, fd, bytesOf(data));
    } catch (err) {
      putBack();
      throw err;
    } finally {
      closeSync(fd);
    }
    this.undoSteps.push(putBack);
  }

  /** Something else to put back on `undo`, such as what the caller remembers of the files. */
  onUndo(step: () => void): void {
    this.undoSteps.push(step);
  }

  /** Puts every file back as it was, newest change first. Returns the steps that failed. */
  undo(): Error[] {
    const failed: Error[] = [];
    for (const step of this.undoSteps.reverse()) {
      try {
        step();
      } catch (err) {
        failed.push(err instanceof Error ? err : new Error(String(err)));
      }
    }
    this.forget();
    return failed;
  }

  /** The changes stand: the old texts go. */
  finish(): void {
    for (const file of this.leftovers) rmSync(file, { force: true });
    this.forget();
  }

  private forget(): void {
    this.undoSteps.length = 0;
    this.leftovers.length = 0;
    this.replaced.clear();
  }
}

/** A second name for the old file; a copy where the file system has no hard links. */
function keepOld(file: string, before: string): void {
  try {
    linkSync(file, before);
  } catch (err) {
    const code = (err as NodeJS.ErrnoException).code;
    if (code !== "EPERM" && code !== "ENOTSUP" && code !== "EOPNOTSUPP" && code !== "EXDEV") throw err;
    copyFileSync(file, before);
  }
}
