// Whether a data folder's service already runs and answers, so `make run` uses it instead of
// starting a second one (which the folder's lock would refuse).
import { readFileSync, statSync } from "node:fs";
import { request } from "node:http";
import { join } from "node:path";
import { lockHolder, type ProcessMark } from "./dataFolder";

/** What the data folder tells about a service using it. */
export interface RunningFacts {
  holder: ProcessMark | null;
  /** The port its running service wrote after it began to listen; null when none was written since it took the lock. */
  port: number | null;
  /** Whether a service answers there. */
  answers: boolean;
}

export type RunPlan =
  | { kind: "start" }
  | { kind: "reuse"; url: string; pid: number }
  | { kind: "wait" }
  | { kind: "refuse"; reason: string };

/** What `make run` does, for the desktop that talks to `wantedPort`. */
export function planRun(facts: RunningFacts, wantedPort: number, dir: string): RunPlan {
  const { holder, port, answers } = facts;
  if (!holder) return { kind: "start" };
  if (port === null || !answers) return { kind: "wait" };
  if (port !== wantedPort) {
    return {
      kind: "refuse",
      reason: `another local service (process ${holder.pid}) is using ${dir} on port ${port}, and the desktop talks to port ${wantedPort}; stop it, or set QUELVO_SERVICE_DATA to another folder`,
    };
  }
  return { kind: "reuse", url: `http://m.localhost:${port}/`, pid: holder.pid };
}

const mtime = (file: string): number | null => {
  try {
    return statSync(file).mtimeMs;
  } catch {
    return null;
  }
};

function answersAt(port: number, timeoutMs: number): Promise<boolean> {
  return new Promise((resolve) => {
    const req = request({ host: "127.0.0.1", port, path: "/api/mobile/me", headers: { Host: `m.localhost:${port}` }, timeout: timeoutMs }, (res) => {
      res.resume();
      // The service asks for a sign-in there; anything else is not this service.
      resolve(res.statusCode === 401);
    });
    req.on("timeout", () => req.destroy());
    req.on("error", () => resolve(false));
    req.end();
  });
}

export async function runningFacts(dir: string): Promise<RunningFacts> {
  const holder = lockHolder(dir);
  if (!holder) return { holder, port: null, answers: false };
  const portFile = join(dir, "port");
  const written = mtime(portFile);
  const locked = mtime(join(dir, "service.lock"));
  let port: number | null = null;
  // A port file older than the lock is a stopped service's: the running one has not listened yet.
  if (written !== null && locked !== null && written >= locked) {
    const value = Number(readFileSync(portFile, "utf8").trim());
    if (Number.isInteger(value) && value > 0 && value <= 65535) port = value;
  }
  return { holder, port, answers: port !== null && (await answersAt(port, 2000)) };
}
