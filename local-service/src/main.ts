// Entry point of `make service`: runs the local service in the foreground.
import { join } from "node:path";
import { createLocalService, REPO_ROOT } from "./server";
import { POD_ORG_ID } from "./api/sampleData";
import { checkLargeVaultSpec, generateLargeVault } from "./vault/largeVault";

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

// Sign-ins outlive a run, as with a real service: the next `make run` still accepts the tokens
// the desktop keeps. The file lives in the checkout's build folder (gone with `make clean`);
// QUELVO_GRANTS_FILE names another one, or "" for none.
const grantsFile = process.env.QUELVO_GRANTS_FILE ?? join(REPO_ROOT, "build", "local-service", "grants.json");

const service = await createLocalService({ port, grantsFile: grantsFile || undefined }).catch((err: NodeJS.ErrnoException) => {
  console.error(err.code === "EADDRINUSE" ? `port ${port} is already in use; set PORT to another port` : `local service failed to start: ${err.message}`);
  process.exit(1);
});
if (largeVault?.ok) generateLargeVault(service.state.vaultOf(POD_ORG_ID), largeVault.spec);
console.log(`local service ready at http://m.localhost:${service.port}/`);

let stopping = false;
const stop = () => {
  if (stopping) return;
  stopping = true;
  service.close().then(() => process.exit(0), () => process.exit(1));
};
process.on("SIGINT", stop);
process.on("SIGTERM", stop);
