/** The Lists view's service calls: the index of lists, and reading and writing one list file. */
import { apiGetJson, apiGetRaw, apiPutText, ApiError, DEFAULT_TEXT_TYPE } from "../../core/api";
import { EndpointTable } from "../../core/endpoints";
import { newMutationId } from "../../core/mutationId";
import { countOf, textOf } from "../../core/fields";
import { listFromReply } from "../../core/records";
import { vaultFileUrl } from "../../documents/vaultBytes";

export interface ListSummary {
  id: string;
  name: string;
  path: string;
  size?: number;
}

export function listSummariesFromReply(reply: unknown): ListSummary[] {
  return listFromReply(reply, "lists", (entry) => {
    const summary: ListSummary = { id: textOf(entry.id), name: textOf(entry.name), path: textOf(entry.path) };
    const size = countOf(entry.size);
    if (size !== undefined) summary.size = size;
    return summary;
  }).filter((s) => s.path !== "");
}

export async function fetchListSummaries(): Promise<ListSummary[]> {
  return listSummariesFromReply(await apiGetJson(EndpointTable.lists));
}

/** The file's text, or null when there is no file at the path. */
export async function readListText(path: string): Promise<string | null> {
  try {
    return await (await apiGetRaw(vaultFileUrl(path))).text();
  } catch (error) {
    if (error instanceof ApiError && error.status === 404) return null;
    throw error;
  }
}

/** Writes a list with a mutation id, so a write made offline is queued (and fails with `OfflineQueuedError`). */
export async function writeListText(path: string, text: string): Promise<void> {
  await apiPutText(vaultFileUrl(path), text, DEFAULT_TEXT_TYPE, newMutationId());
}
