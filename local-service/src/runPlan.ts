// Asked by scripts/run.sh before it starts the local service: prints "start" when the data
// folder has no running service, or "reuse <url>" when one already runs and answers on the
// desktop's port (another `make run`, or `make service`). Any other case is explained on
// standard error with exit status 1.
import { fileURLToPath } from "node:url";
import { resolve } from "node:path";
import { DATA_FOLDER_VARIABLE, dataFolderChoice } from "./store/dataFolder";
import { planRun, runningFacts } from "./store/runningService";

const WAIT_MS = 60_000;

const wantedPort = Number(process.argv[2]);
if (!Number.isInteger(wantedPort) || wantedPort <= 0 || wantedPort > 65535) {
  console.error(`runPlan: the desktop's port is needed, not "${process.argv[2] ?? ""}"`);
  process.exit(2);
}
const repoRoot = resolve(fileURLToPath(new URL(".", import.meta.url)), "../..");
const data = dataFolderChoice(process.env[DATA_FOLDER_VARIABLE], repoRoot);
if (data.kind === "fresh") {
  console.log("start");
  process.exit(0);
}

// A service that has taken the folder but not begun to listen yet is waited for.
const deadline = Date.now() + WAIT_MS;
for (;;) {
  const plan = planRun(await runningFacts(data.dir), wantedPort, data.dir);
  if (plan.kind === "start") console.log("start");
  else if (plan.kind === "reuse") console.log(`reuse ${plan.url}`);
  else if (plan.kind === "refuse") console.error(plan.reason);
  else if (Date.now() < deadline) {
    await new Promise((r) => setTimeout(r, 200));
    continue;
  } else {
    console.error(`another local service is using ${data.dir} but does not answer; stop it and run again`);
  }
  process.exit(plan.kind === "start" || plan.kind === "reuse" ? 0 : 1);
}
