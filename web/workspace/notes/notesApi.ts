/** The service calls of the Notes view: read, save, create and delete a note. */
import { apiDeleteJson, apiGetRaw, apiPostJson, apiPutText, ApiError, DEFAULT_TEXT_TYPE } from "../../core/api";
import { EndpointTable } from "../../core/endpoints";
import { newMutationId } from "../../core/mutationId";
import { orgQuery } from "../../core/orgs";
import { vaultFileUrl } from "../../documents/vaultBytes";

export interface NoteCreateRequest {
  title: string;
  body: string;
  folder: string;
}

/** The created note's vault path from the create reply; a reply without one is a failure. */
export function createdNotePathFromReply(raw: unknown): string {
  const path = typeof raw === "object" && raw !== null ? (raw as { path?: unknown }).path : undefined;
  if (typeof path !== "string" || path.replace(/^\/+|\/+$/g, "") === "") throw new Error("create reply has no path");
  return path.replace(/^\/+|\/+$/g, "");
}

export async function readNoteText(path: string): Promise<string> {
  const res = await apiGetRaw(vaultFileUrl(path) + orgQuery());
  return res.text();
}

/**
 * Writes the note. A write the client core had to queue (offline, or behind an earlier queued
 * write to the same file) fails with `OfflineQueuedError`: the outbox delivers it in order.
 */
export async function saveNoteText(path: string, text: string): Promise<void> {
  await apiPutText(vaultFileUrl(path), text, DEFAULT_TEXT_TYPE, newMutationId());
}

/** Creates a note; every retry of one create carries the same mutation id and request. */
export async function createNote(request: NoteCreateRequest, mutationId: string): Promise<string> {
  return createdNotePathFromReply(await apiPostJson(EndpointTable.notes, request, mutationId));
}

export async function deleteVaultFile(path: string): Promise<void> {
  await apiDeleteJson(vaultFileUrl(path));
}

/** The text shown when a failed save was left to the outbox, which keeps retrying it. */
export const SAVE_LEFT_QUEUED_TEXT = "Save failed — kept and will be retried";

/** The toast text of a failed save. */
export function saveFailureText(error: unknown): string {
  return error instanceof ApiError ? `Save failed (${error.status})` : "Save failed";
}
