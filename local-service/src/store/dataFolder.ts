// Where the service keeps what it accepts. `make service` and `make run` keep it in the build
// folder, so notes, lists, plans, meetings and sign-ins outlive a restart; QUELVO_SERVICE_DATA
// names another folder, or "fresh" for a temporary one that goes when the service stops.
import { closeSync, mkdirSync, openSync, readFileSync, rmSync, writeSync } from "node:fs";
import { join, resolve } from "node:path";

export type DataFolderChoice = { kind: "kept"; dir: string } | { kind: "fresh" };

export const DATA_FOLDER_VARIABLE = "QUELVO_SERVICE_DATA";

export function dataFolderChoice(value: string | undefined, repoRoot: string): DataFolderChoice {
  if (value === "fresh") return { kind: "fresh" };
  if (value === undefined || value === "") return { kind: "kept", dir: join(repoRoot, "build", "local-service") };
  return { kind: "kept", dir: resolve(value) };
}

export type LockResult = { ok: true; release: () => void } | { ok: false; reason: string };

const isRunning = (pid: number) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch (err) {
    return (err as NodeJS.ErrnoException).code === "EPERM";
  }
};

/** One service at a time per data folder: a second would interleave its writes with the first's. */
export function lockDataFolder(dir: string): LockResult {
  mkdirSync(dir, { recursive: true, mode: 0o700 });
  const file = join(dir, "service.lock");
  for (let attempt = 0; attempt < 2; attempt++) {
    try {
      const fd = openSync(file, "wx", 0o600);
      writeSync(fd, String(process.pid));
      closeSync(fd);
      return { ok: true, release: () => rmSync(file, { force: true }) };
    } catch (err) {
      if ((err as NodeJS.ErrnoException).code !== "EEXIST") return { ok: false, reason: `${file} could not be created: ${(err as Error).message}` };
    }
    let holder = NaN;
    try {
      holder = Number(readFileSync(file, "utf8").trim());
    } catch {
      // gone meanwhile: try again
    }
    if (Number.isInteger(holder) && holder > 0 && holder !== process.pid && isRunning(holder)) {
      return { ok: false, reason: `another local service (process ${holder}) is using ${dir}` };
    }
    // Left by a service that was killed: take it over.
    rmSync(file, { force: true });
  }
  return { ok: false, reason: `${file} could not be taken` };
}
