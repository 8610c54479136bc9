/**
 * One note's editor model: its text, load state and save state, and the actions the
 * component calls. An existing note is read first and written back with PUT; a new note is
 * created with its first save and written with PUT from then on. Writes go through the
 * autosave, so one write runs at a time and always carries the latest text, and through the
 * durable text path (kit/durableText), so every change is kept locally at once, a note that
 * changed elsewhere is never overwritten, and leaving sends what is unwritten. A note whose
 * read failed is never written: it stays read-only until a retry reads it.
 *
 * A new note has one mutation id for its create, whatever happens: a create queued offline is
 * sent once by the outbox, and the editor asks again with the same id and body (the service
 * answers a repeat with the first reply) to learn the path once the outbox delivered it.
 */
import { computed, signal, type ReadonlySignal } from "@preact/signals";
import { OfflineQueuedError } from "../../core/api";
import { newMutationId } from "../../core/mutationId";
import { createAutosave, type SaveState } from "../kit/autosave";
import { conflictText, createDurableText, isWriteConflict, type DurableText } from "../kit/durableText";
import { forgetNewNote, keepNewNote, sendNewNoteOnLeave, type KeptNewNote } from "./keptNotes";
import type { NoteCreateRequest } from "./notesApi";
import { noteName } from "./wikiLinks";
import { onWriteDelivered } from "../../core/outboxReplay";
import { vaultFileUrl } from "../../documents/vaultBytes";
import { keepVaultCopy } from "../kit/vaultCopy";
import { followQueuedWrites } from "../kit/followQueued";

export type NoteLoad = "loading" | "ready" | "failed";

export const NOTE_SAVE_DELAY_MS = 900;
export const UNTITLED_NOTE = "Untitled note";
export const NEW_NOTE_FOLDER = "notes";

export interface NoteEditorDeps {
  /** "" for a new note. */
  path: string;
  readNote: (path: string) => Promise<string>;
  /** Fails with `OfflineQueuedError` when the write was queued. */
  putNote: (path: string, text: string) => Promise<void>;
  /** Fails with `OfflineQueuedError` when the create was queued. */
  createNote: (request: NoteCreateRequest, mutationId: string) => Promise<string>;
  /** The durable write path of a note's file; tests give their own. */
  durable?: (path: string, deps: Pick<NoteEditorDeps, "readNote" | "putNote">) => DurableText;
  /** Called when the service's text replaced the editor's (the person's text went to a copy). */
  onConflict?: (message: string) => void;
  /** A new note got its path. */
  onCreated?: (path: string) => void;
  /** The text was written to the path. */
  onSaved?: (path: string, text: string) => void;
  onSaveError?: (error: unknown) => void;
  onLoadError?: (error: unknown) => void;
  delayMs?: number;
}

export interface NoteEditorModel {
  readonly path: ReadonlySignal<string>;
  readonly title: ReadonlySignal<string>;
  readonly text: ReadonlySignal<string>;
  readonly loaded: ReadonlySignal<NoteLoad>;
  readonly saveState: ReadonlySignal<SaveState>;
  /** Counts the times the text was replaced from outside the editor (the service's newer text). */
  readonly replaced: ReadonlySignal<number>;
  /** True while the text may be changed (loaded, or a new note). */
  readonly editable: ReadonlySignal<boolean>;
  edit(text: string): void;
  setTitle(title: string): void;
  /** Reads the note again after a failed read. */
  retryLoad(): Promise<void>;
  flush(): Promise<void>;
  /** Synchronous, for page hide: keeps and sends what is not yet written. */
  leave(): void;
  /** Saves, and when the last save failed puts it into the outbox; resolves true when something was left queued that way. */
  dispose(): Promise<boolean>;
}

export function createNoteEditor(deps: NoteEditorDeps): NoteEditorModel {
  const path = signal(deps.path);
  const title = signal(deps.path ? noteName(deps.path) : "");
  const text = signal("");
  const loaded = signal<NoteLoad>(deps.path ? "loading" : "ready");
  /** Set when the editor starts going away: no more edits, and no callbacks into the view once gone. */
  let closing = false;
  let disposed = false;
  const makeDurable = deps.durable ?? ((target, io) => createDurableText({ ...noteDurableIo(target, io), endpoint: noteEndpoint(target) }));
  let durable: DurableText | null = null;
  /** A new note's create: its one mutation id, and the request once it has been sent (never changed after). */
  const create: KeptNewNote = { mutationId: newMutationId(), request: null, body: "" };

  const replaced = signal(0);
  const showConflict = (conflict: { theirs: string; copy: string }) => {
    text.value = conflict.theirs;
    replaced.value += 1;
    if (!closing) deps.onConflict?.(conflictText(conflict.copy));
  };

  const createAndWrite = async (body: string): Promise<void | "queued" | { onService: string | null }> => {
    if (!create.request) create.request = { title: title.peek().trim() || UNTITLED_NOTE, body, folder: NEW_NOTE_FOLDER };
    create.body = body;
    keepNewNote(create);
    let target: string;
    try {
      target = await deps.createNote(create.request, create.mutationId);
    } catch (error) {
      if (error instanceof OfflineQueuedError) return "queued";
      throw error;
    }
    path.value = target;
    const made = makeDurable(target, deps);
    useDurable(made);
    made.opened(create.request.body);
    made.changed(body);
    forgetNewNote(create.mutationId);
    if (!disposed) deps.onCreated?.(target);
    if (body === create.request.body) return;
    return writeExisting(body);
  };

  /**
   * Writes the note; resolves with what the note holds on the service when that is not `body`:
   * the other text a conflict kept, or null when the body was set aside unwritten.
   */
  const writeExisting = async (body: string): Promise<void | "queued" | { onService: string | null }> => {
    const outcome = await durable!.write(body, () => autosave.latestText());
    if (isWriteConflict(outcome)) {
      // What was typed meanwhile is in the copy now, and must not follow over the other text.
      autosave.replaced(outcome.theirs);
      showConflict(outcome);
      return { onService: outcome.theirs };
    }
    if (outcome === "superseded") return { onService: null };
    return outcome === "queued" ? "queued" : undefined;
  };

  const autosave = createAutosave({
    delayMs: deps.delayMs ?? NOTE_SAVE_DELAY_MS,
    canWrite: () => loaded.peek() === "ready",
    onError: (error) => deps.onSaveError?.(error),
    keep: (body) => {
      if (durable) durable.changed(body);
      else if (!path.peek()) {
        create.body = body;
        keepNewNote(create, title.peek());
      }
    },
    write: async (body) => {
      const outcome = path.peek() ? await writeExisting(body) : await createAndWrite(body);
      if (typeof outcome !== "object") {
        deps.onSaved?.(path.peek(), body);
        return outcome;
      }
      // The note holds another text than the one sent: that one is what is saved under its name.
      if (outcome.onService !== null) deps.onSaved?.(path.peek(), outcome.onService);
    },
  });

  /** A create waiting in the outbox is asked for again once it may have been delivered. */
  const retryQueuedCreate = () => {
    if (path.peek() || !create.request || closing || autosave.state.peek() !== "queued") return;
    autosave.change(autosave.latestText());
    void autosave.flush();
  };
  const stopRetry = watchDeliveries(create.mutationId, retryQueuedCreate);

  /** The queued writes of the note's file are followed while the editor is open. */
  let unfollow: () => void = () => undefined;
  function useDurable(next: DurableText): void {
    unfollow();
    durable = next;
    unfollow = followQueuedWrites(next, autosave, showConflict);
  }

  const load = async () => {
    const target = path.peek();
    if (!target) return;
    loaded.value = "loading";
    try {
      const body = await deps.readNote(target);
      if (closing) return;
      const made = makeDurable(target, deps);
      useDurable(made);
      const opened = made.opened(body);
      text.value = opened.text;
      loaded.value = "ready";
      if (opened.verdict === "resend") {
        autosave.change(opened.text);
        void autosave.flush();
      }
      if (opened.conflict) opened.conflict.then(showConflict, (error) => deps.onSaveError?.(error));
    } catch (error) {
      if (closing) return;
      loaded.value = "failed";
      deps.onLoadError?.(error);
    }
  };
  void load();

  return {
    path,
    title,
    text,
    loaded,
    saveState: autosave.state,
    replaced,
    editable: computed(() => loaded.value === "ready"),
    edit(next) {
      if (loaded.peek() !== "ready" || closing) return;
      text.value = next;
      autosave.change(next);
    },
    setTitle(next) {
      if (!path.peek()) title.value = next;
    },
    retryLoad: load,
    flush: () => autosave.flush(),
    leave() {
      autosave.keepNow();
      if (loaded.peek() !== "ready" || !autosave.pending()) return;
      const body = autosave.latestText();
      if (durable) durable.leave(body);
      else if (!path.peek()) {
        if (!create.request) create.request = { title: title.peek().trim() || UNTITLED_NOTE, body, folder: NEW_NOTE_FOLDER };
        create.body = body;
        keepNewNote(create);
        sendNewNoteOnLeave(create);
      }
    },
    async dispose() {
      if (closing) return false;
      closing = true;
      stopRetry();
      unfollow();
      try {
        await autosave.dispose();
        if (autosave.failed() && durable) {
          await durable.leaveFailed(autosave.latestText());
          return true;
        }
        return false;
      } finally {
        disposed = true;
      }
    },
  };
}

/** The API path of a note's file, which also names its kept copy. */
export function noteEndpoint(path: string): string {
  return vaultFileUrl(path);
}

function noteDurableIo(target: string, io: Pick<NoteEditorDeps, "readNote" | "putNote">) {
  return {
    file: target,
    read: () => io.readNote(target),
    put: (body: string) => io.putNote(target, body),
    keepCopy: (mine: string, at?: string) => keepVaultCopy(target, mine, at),
  };
}

/** Calls `retry` when the outbox delivered the write with this mutation id, or the browser came online. */
function watchDeliveries(mutationId: string, retry: () => void): () => void {
  const stop = onWriteDelivered((write) => {
    if (write.mutationId === mutationId) retry();
  });
  if (typeof window === "undefined") return stop;
  const online = () => setTimeout(retry, 0);
  window.addEventListener("online", online);
  return () => {
    stop();
    window.removeEventListener("online", online);
  };
}
