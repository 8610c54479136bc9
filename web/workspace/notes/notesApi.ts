/** The service calls of the Notes view: read, save, create and delete a note. */
import { apiDeleteJson, apiGetRaw, apiPostJson, apiPutText, ApiError, DEFAULT_TEXT_TYPE, OfflineQueuedError } from "../../core/api";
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
 * write to the same file) is delivered by the outbox in order, and a refusal is reported there,
 * so for the editor it is written.
 */
export async function saveNoteText(path: string, text: string): Promise<void> {
  try {
    await apiPutText(vaultFileUrl(path), text, DEFAULT_TEXT_TYPE, newMutationId());
  } catch (error) {
    if (!(error instanceof OfflineQueuedError)) throw error;
  }
}

export async function createNote(request: NoteCreateRequest): Promise<string> {
  return createdNotePathFromReply(await apiPostJson(EndpointTable.notes, request, newMutationId()));
}

export async function deleteVaultFile(path: string): Promise<void> {
  await apiDeleteJson(vaultFileUrl(path));
}

/** The toast text of a failed save. */
export function saveFailureText(error: unknown): string {
  return error instanceof ApiError ? `Save failed (${error.status})` : "Save failed";
}
