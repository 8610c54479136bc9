// Where the service keeps what it accepts. `make service` and `make run` keep it in the build
// folder, so notes, lists, plans, meetings and sign-ins outlive a restart; QUELVO_SERVICE_DATA
// names another folder, or "fresh" for a temporary one that goes when the service stops.
import { closeSync, existsSync, linkSync, lstatSync, mkdirSync, openSync, readFileSync, rmSync, writeFileSync, writeSync } from "node:fs";
import { join, resolve } from "node:path";

export type DataFolderChoice = { kind: "kept"; dir: string } | { kind: "fresh" };

export const DATA_FOLDER_VARIABLE = "QUELVO_SERVICE_DATA";

export function dataFolderChoice(value: string | undefined, repoRoot: string): DataFolderChoice {
  if (value === "fresh") return { kind: "fresh" };
  if (value === undefined || value === "") return { kind: "kept", dir: join(repoRoot, "build", "local-service") };
  return { kind: "kept", dir: resolve(value) };
}

export type LockResult = { ok: true; release: () => void } | { ok: false; reason: string };

/** What tells one process from another that later gets its id: when it started, and in which boot. */
export interface ProcessMark {
  pid: number;
  /** Start time in clock ticks since boot (field 22 of /proc/<pid>/stat); null where there is no /proc. */
  start: string | null;
  boot: string | null;
}

const readText = (file: string): string | null => {
  try {
    return readFileSync(file, "utf8");
  } catch {
    return null;
  }
};

const hasProc = () => existsSync("/proc/self/stat");

/** The start time of a running process, or null when there is none with that id (or no /proc). */
export function processStart(pid: number): string | null {
  const stat = readText(`/proc/${pid}/stat`);
  if (stat === null) return null;
  // The command name (field 2) is in parentheses and may hold spaces: count fields after the last ")".
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return fields[19] ?? null;
}

const bootId = () => readText("/proc/sys/kernel/random/boot_id")?.trim() || null;

export function markOf(pid: number): ProcessMark {
  return { pid, start: processStart(pid), boot: bootId() };
}

/** The lock file's text: "<pid> <start> <boot>" (an older service wrote the pid alone). */
export const lockText = (mark: ProcessMark) => [mark.pid, mark.start ?? "-", mark.boot ?? "-"].join(" ");

export function parseLockText(text: string): ProcessMark | null {
  const [pid, start, boot] = text.trim().split(/\s+/);
  const id = Number(pid);
  if (!Number.isInteger(id) || id <= 0) return null;
  const field = (value: string | undefined) => (value === undefined || value === "-" ? null : value);
  return { pid: id, start: field(start), boot: field(boot) };
}

const signalable = (pid: number) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch (err) {
    return (err as NodeJS.ErrnoException).code === "EPERM";
  }
};

/**
 * Whether the process that wrote a lock still runs. Process ids are reused (after a reboot
 * especially), so a live id counts only with the same start time in the same boot; a lock of an
 * older service, with the id alone, counts only when that process runs the service.
 */
export function holderRuns(holder: ProcessMark): boolean {
  if (!hasProc()) return signalable(holder.pid);
  const start = processStart(holder.pid);
  if (start === null) return false;
  if (holder.start === null) return (readText(`/proc/${holder.pid}/cmdline`) ?? "").includes("local-service/src/main.ts");
  return start === holder.start && (holder.boot === null || holder.boot === bootId());
}

/** The service that holds `dir`'s lock now, if one does. */
export function lockHolder(dir: string): ProcessMark | null {
  const text = readText(join(dir, "service.lock"));
  const holder = text === null ? null : parseLockText(text);
  return holder && holder.pid !== process.pid && holderRuns(holder) ? holder : null;
}

/**
 * Creates `file` holding `text`, failing with EEXIST when it exists. The text is written under
 * another name first and linked in place, so another start never reads the lock half written.
 */
function createWhole(file: string, text: string): void {
  const draft = `${file}.${process.pid}.draft`;
  writeFileSync(draft, text, { mode: 0o600 });
  try {
    linkSync(draft, file);
  } catch (err) {
    const code = (err as NodeJS.ErrnoException).code;
    if (code !== "EPERM" && code !== "ENOTSUP" && code !== "EOPNOTSUPP") throw err;
    // No hard links on this file system: create it in place.
    const fd = openSync(file, "wx", 0o600);
    writeSync(fd, text);
    closeSync(fd);
  } finally {
    rmSync(draft, { force: true });
  }
}

/** One service at a time per data folder: a second would interleave its writes with the first's. */
export function lockDataFolder(dir: string): LockResult {
  mkdirSync(dir, { recursive: true, mode: 0o700 });
  const file = join(dir, "service.lock");
  for (let attempt = 0; attempt < 2; attempt++) {
    try {
      createWhole(file, lockText(markOf(process.pid)));
      return { ok: true, release: () => rmSync(file, { force: true }) };
    } catch (err) {
      if ((err as NodeJS.ErrnoException).code !== "EEXIST") return { ok: false, reason: `${file} could not be created: ${(err as Error).message}` };
    }
    try {
      if (!lstatSync(file).isFile()) return { ok: false, reason: `${file} is not a lock file (a folder or a link is in its place); move it away` };
    } catch {
      continue; // gone meanwhile: try again
    }
    const holder = lockHolder(dir);
    if (holder) return { ok: false, reason: `another local service (process ${holder.pid}) is using ${dir}` };
    // Left by a service that was killed: take it over.
    rmSync(file, { force: true });
  }
  return { ok: false, reason: `${file} could not be taken` };
}
