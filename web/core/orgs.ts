/**
 * Organisations: the user's organisations and the active one.
 *
 * - `orgList` / `activeOrgId`: stores; the active id persists in "quelvo.active.org".
 * - `chooseActiveOrg`: the pure choice rule; `loadOrgs` applies it to "/api/mobile/me" and tells
 *   the session check whether the service refused the credentials.
 * - `setActiveOrg`, `switchOrg` (reloads the page), `orgQuery` (the "&org=" of vault reads).
 */
import { signal } from "@preact/signals";
import { ApiError, apiGetJson } from "./api";
import { readStored, removeStored, writeStored } from "./browserStorage";
import { pageWindow } from "./host";
import { EndpointTable } from "./endpoints";
import { meFromReply, type MeReply, type Organization } from "./records";
import { ACTIVE_ORG_KEY } from "./storageKeys";

export const orgList = signal<Organization[]>([]);
export const activeOrgId = signal<string>(readStored(ACTIVE_ORG_KEY) ?? "");

/**
 * First match wins: the stored id when it names a listed organisation with a pod, the first
 * organisation with a pod, the server's choice, the first organisation; null when none applies.
 */
export function chooseActiveOrg(orgs: Organization[], storedId: string | null, serverActive: string | undefined): string | null {
  if (storedId && orgs.some((o) => o.id === storedId && o.has_pod === true)) return storedId;
  const withPod = orgs.find((o) => o.has_pod === true);
  if (withPod) return withPod.id;
  if (serverActive) return serverActive;
  return orgs.length > 0 ? orgs[0]!.id : null;
}

export function setActiveOrg(id: string): void {
  if (id) writeStored(ACTIVE_ORG_KEY, id);
  else removeStored(ACTIVE_ORG_KEY);
  activeOrgId.value = id;
}

/** How a load ended: "unauthorized" when the service answered 401 (it does not accept the credentials). */
export type OrgsLoad = "loaded" | "unauthorized" | "failed";

/** Loads the organisations and settles the active one; never fails (a failure leaves both as they were). */
export async function loadOrgs(): Promise<OrgsLoad> {
  let me: MeReply;
  try {
    me = meFromReply(await apiGetJson(EndpointTable.me));
  } catch (err) {
    return err instanceof ApiError && err.status === 401 ? "unauthorized" : "failed";
  }
  const orgs = me.orgs ?? [];
  orgList.value = orgs;
  const chosen = chooseActiveOrg(orgs, readStored(ACTIVE_ORG_KEY), me.active_org);
  if (chosen !== null) setActiveOrg(chosen);
  return "loaded";
}

/** Makes `id` active and reloads, so every store and request starts again with it. */
export function switchOrg(id: string, reload: () => void = () => pageWindow()?.location.reload()): void {
  if (!id || id === activeOrgId.value) return;
  setActiveOrg(id);
  reload();
}

export function orgQuery(): string {
  const id = readStored(ACTIVE_ORG_KEY);
  return id ? `&org=${encodeURIComponent(id)}` : "";
}
