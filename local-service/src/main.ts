// Entry point of `make service`: runs the local service in the foreground.
import { join } from "node:path";
import { createLocalService, REPO_ROOT } from "./server";
import { POD_ORG_ID } from "./api/sampleData";
import { checkLargeVaultSpec, generateLargeVault } from "./vault/largeVault";
import { DATA_FOLDER_VARIABLE, dataFolderChoice } from "./store/dataFolder";

// "--large-vault=N" adds N generated notes under "bulk/" to the sample organisation's vault.
const largeVaultArg = process.argv.slice(2).find((a) => a.startsWith("--large-vault="));
const largeVault = largeVaultArg === undefined ? null : checkLargeVaultSpec({ files: Number(largeVaultArg.slice("--large-vault=".length)) });
if (largeVault && !largeVault.ok) {
  console.error(`--large-vault: ${largeVault.reason}`);
  process.exit(2);
}

const port = Number(process.env.PORT ?? "8787");
if (!Number.isInteger(port) || port < 0 || port > 65535) {
  console.error(`PORT must be a port number, not "${process.env.PORT}"`);
  process.exit(2);
}

// What the service accepts outlives a run, as with a real service: notes, lists, plans, meetings,
// conversations and sign-ins (the next `make run` still accepts the tokens the desktop keeps).
// They live in the checkout's build folder (gone with `make clean`); QUELVO_SERVICE_DATA names
// another folder, or "fresh" for a temporary one. QUELVO_GRANTS_FILE names another file for the
// sign-ins, or "" for none.
const data = dataFolderChoice(process.env[DATA_FOLDER_VARIABLE], REPO_ROOT);
const dataDir = data.kind === "kept" ? data.dir : undefined;
const grantsFile = process.env.QUELVO_GRANTS_FILE ?? (dataDir ? join(dataDir, "grants.json") : "");

const service = await createLocalService({ port, grantsFile: grantsFile || undefined, dataDir }).catch((err: NodeJS.ErrnoException) => {
  console.error(err.code === "EADDRINUSE" ? `port ${port} is already in use; set PORT to another port` : `local service failed to start: ${err.message}`);
  process.exit(1);
});
if (largeVault?.ok) generateLargeVault(service.state.vaultOf(POD_ORG_ID), largeVault.spec);
console.log(dataDir ? `local service keeps its data in ${dataDir}` : "local service data is temporary");
console.log(`local service ready at http://m.localhost:${service.port}/`);

let stopping = false;
const stop = () => {
  if (stopping) return;
  stopping = true;
  service.close().then(() => process.exit(0), () => process.exit(1));
};
process.on("SIGINT", stop);
process.on("SIGTERM", stop);
