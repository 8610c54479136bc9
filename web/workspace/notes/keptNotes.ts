/**
 * New notes kept before the service gave them a path. Each is kept under the notes endpoint
 * and its create's mutation id, with the create request once it was sent (it never changes
 * after, so a repeat is answered with the first reply) and the latest body. Opening Notes
 * sends every kept new note again: the create with its one mutation id, then the latest body
 * when it differs. Texts kept for existing notes are sent again too (kit/durableText).
 */
import { OfflineQueuedError, sendOnLeave } from "../../core/api";
import { EndpointTable } from "../../core/endpoints";
import { dropKept, keepWrite, keptTargets, readKept } from "../../core/keptWrites";
import { createDurableText, isWriteConflict } from "../kit/durableText";
import { keepVaultCopy } from "../kit/vaultCopy";
import { vaultFileUrl } from "../../documents/vaultBytes";
import type { NoteCreateRequest } from "./notesApi";

export interface KeptNewNote {
  mutationId: string;
  /** The create request as sent; null until it is. */
  request: NoteCreateRequest | null;
  /** The latest text. */
  body: string;
}

const NEW_NOTE_PREFIX = `${EndpointTable.notes}#`;

export function keepNewNote(note: KeptNewNote, title = ""): void {
  keepWrite(NEW_NOTE_PREFIX + note.mutationId, JSON.stringify({ request: note.request, body: note.body, title }), []);
}

export function forgetNewNote(mutationId: string): void {
  dropKept(NEW_NOTE_PREFIX + mutationId);
}

/** Sends a new note's create as the page goes away (its request is fixed from now on). */
export function sendNewNoteOnLeave(note: KeptNewNote): void {
  if (!note.request) return;
  sendOnLeave("POST", EndpointTable.notes, JSON.stringify(note.request), "application/json", note.mutationId);
}

export function keptNewNoteFromText(mutationId: string, raw: string): (KeptNewNote & { title: string }) | null {
  try {
    const value = JSON.parse(raw) as { request?: unknown; body?: unknown; title?: unknown };
    if (typeof value.body !== "string") return null;
    const r = value.request as Partial<NoteCreateRequest> | null | undefined;
    const request =
      r && typeof r.title === "string" && typeof r.body === "string" && typeof r.folder === "string"
        ? { title: r.title, body: r.body, folder: r.folder }
        : null;
    return { mutationId, request, body: value.body, title: typeof value.title === "string" ? value.title : "" };
  } catch {
    return null;
  }
}

export interface ResendDeps {
  readNote: (path: string) => Promise<string>;
  putNote: (path: string, text: string) => Promise<void>;
  createNote: (request: NoteCreateRequest, mutationId: string) => Promise<string>;
  /** A file was written (its path). */
  written?: (path: string) => void;
  /** A kept text and a newer service text were both kept. */
  conflict?: (copy: string) => void;
  /** Paths open in an editor now, which sends their kept texts itself. */
  openPaths?: () => string[];
}

const FALLBACK_FOLDER = "notes";
const FALLBACK_TITLE = "Untitled note";

/** Sends what earlier pages kept and the service lacks. Failures leave the kept texts for the next open. */
export async function resendKeptNotes(deps: ResendDeps): Promise<void> {
  for (const target of keptTargets(NEW_NOTE_PREFIX)) {
    const kept = readKept(target);
    const mutationId = target.slice(NEW_NOTE_PREFIX.length);
    const note = kept ? keptNewNoteFromText(mutationId, kept.text) : null;
    if (!note) {
      dropKept(target);
      continue;
    }
    const request = note.request ?? { title: note.title.trim() || FALLBACK_TITLE, body: note.body, folder: FALLBACK_FOLDER };
    try {
      const path = await deps.createNote(request, mutationId);
      if (note.body !== request.body) await deps.putNote(path, note.body);
      dropKept(target);
      deps.written?.(path);
    } catch (error) {
      if (!(error instanceof OfflineQueuedError)) console.warn("a kept new note could not be sent yet", error);
    }
  }
  const open = new Set(deps.openPaths?.() ?? []);
  const filePrefix = `${vaultFileUrl("")}`;
  for (const target of keptTargets(filePrefix)) {
    const path = new URLSearchParams(target.slice(target.indexOf("?") + 1)).get("path") ?? "";
    if (!path.endsWith(".md") || open.has(path) || path.startsWith("lists/")) continue;
    try {
      const durable = createDurableText({
        endpoint: target,
        file: path,
        read: () => deps.readNote(path),
        put: (text) => deps.putNote(path, text),
        keepCopy: (mine, at) => keepVaultCopy(path, mine, at),
      });
      const opened = durable.opened(await deps.readNote(path));
      if (opened.verdict === "resend") {
        const outcome = await durable.write(opened.text);
        if (isWriteConflict(outcome)) deps.conflict?.(outcome.copy);
        else deps.written?.(path);
      } else if (opened.conflict) {
        deps.conflict?.((await opened.conflict).copy);
      }
    } catch (error) {
      if (!(error instanceof OfflineQueuedError)) console.warn("a kept note could not be sent yet", error);
    }
  }
}
