/** The Plan's service calls, as the store's dependencies. */
import { apiGetJson, apiPatchJson, apiPostJson, apiPutText, DEFAULT_TEXT_TYPE, OfflineQueuedError } from "../../core/api";
import { EndpointTable } from "../../core/endpoints";
import { isRecord } from "../../core/fields";
import { newMutationId } from "../../core/mutationId";
import type { PlanDeps } from "./planStore";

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
  getNextSteps: () => apiGetJson(EndpointTable.nextSteps),
  patchNextStep: (body) => apiPatchJson(EndpointTable.nextSteps, body),
  getRisks: () => apiGetJson(EndpointTable.risks),
  patchRisk: (id, body) => apiPatchJson(EndpointTable.riskPatch(id), body),
  createNote: (request) => apiPostJson(EndpointTable.notes, request, newMutationId()),
  read: async (date) => plannerText(plannerDayFromReply(await apiGetJson(EndpointTable.planner(date)))),
  write: async (date, text) => {
    try {
      await apiPutText(EndpointTable.planner(date), text, DEFAULT_TEXT_TYPE, newMutationId());
    } catch (err) {
      // Queued while offline: the write goes out later, in order, so the page keeps its text.
      if (!(err instanceof OfflineQueuedError)) throw err;
    }
  },
};
