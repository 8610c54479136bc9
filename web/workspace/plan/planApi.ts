/** The Plan's service calls, as the store's dependencies. */
import { apiGetJson, apiPatchJson, apiPostJson, apiPutText, DEFAULT_TEXT_TYPE, OfflineQueuedError } from "../../core/api";
import { takeEarlyRead } from "../../core/earlyReads";
import { EndpointTable } from "../../core/endpoints";
import { isRecord } from "../../core/fields";
import { newMutationId } from "../../core/mutationId";
import type { PlanDeps } from "./planStore";
import { createDurableText } from "../kit/durableText";
import { keepVaultCopy } from "../kit/vaultCopy";
import { keptTargets } from "../../core/keptWrites";

export interface PlannerDay {
  exists: boolean;
  markdown: string;
}

export function plannerDayFromReply(reply: unknown): PlannerDay {
  if (!isRecord(reply)) return { exists: false, markdown: "" };
  return { exists: reply.exists === true, markdown: typeof reply.markdown === "string" ? reply.markdown : "" };
}

/** A page that does not exist or is empty is the empty text. */
export function plannerText(day: PlannerDay): string {
  return day.exists ? day.markdown : "";
}

export const planApi: PlanDeps = {
  // The first read may have started with the route, beside the fetch of this code.
  getNextSteps: () => takeEarlyRead(EndpointTable.nextSteps) ?? apiGetJson(EndpointTable.nextSteps),
  patchNextStep: (body) => apiPatchJson(EndpointTable.nextSteps, body),
  getRisks: () => apiGetJson(EndpointTable.risks),
  patchRisk: (id, body) => apiPatchJson(EndpointTable.riskPatch(id), body),
  createNote: (request) => apiPostJson(EndpointTable.notes, request, newMutationId()),
  read: async (date) => plannerText(plannerDayFromReply(await apiGetJson(EndpointTable.planner(date)))),
  write: async (date, text) => {
    try {
      await putPlannerPage(date, text);
    } catch (err) {
      // Queued while offline: the write goes out later, in order, so the page keeps its text.
      if (!(err instanceof OfflineQueuedError)) throw err;
    }
  },
  durable: (date) =>
    createDurableText({
      endpoint: EndpointTable.planner(date),
      file: `planner/${date}.md`,
      read: () => planApi.read(date),
      put: (text) => putPlannerPage(date, text),
      keepCopy: (mine, at) => keepVaultCopy(`planner/${date}.md`, mine, at),
    }),
};

/** Writes a planner page; a write queued offline fails with `OfflineQueuedError`. */
async function putPlannerPage(date: string, text: string): Promise<void> {
  await apiPutText(EndpointTable.planner(date), text, DEFAULT_TEXT_TYPE, newMutationId());
}

/** Dates of planner pages with a kept text in this browser. */
export function keptPlannerDates(): string[] {
  const prefix = EndpointTable.planner("");
  return keptTargets(prefix).map((target) => decodeURIComponent(target.slice(prefix.length))).filter((d) => /^\d{4}-\d{2}-\d{2}$/.test(d));
}
