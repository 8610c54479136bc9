/**
 * One note's editor model: its text, load state and save state, and the actions the
 * component calls. An existing note is read first and written back with PUT; a new note is
 * created with its first save and written with PUT from then on. Writes go through the
 * autosave, so one write runs at a time and always carries the latest text. A note whose
 * read failed is never written: it stays read-only until a retry reads it.
 */
import { computed, signal, type ReadonlySignal } from "@preact/signals";
import { createAutosave, type SaveState } from "../kit/autosave";
import type { NoteCreateRequest } from "./notesApi";
import { noteName } from "./wikiLinks";

export type NoteLoad = "loading" | "ready" | "failed";

export const NOTE_SAVE_DELAY_MS = 900;
export const UNTITLED_NOTE = "Untitled note";
export const NEW_NOTE_FOLDER = "notes";

export interface NoteEditorDeps {
  /** "" for a new note. */
  path: string;
  readNote: (path: string) => Promise<string>;
  putNote: (path: string, text: string) => Promise<void>;
  createNote: (request: NoteCreateRequest) => Promise<string>;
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
  /** True while the text may be changed (loaded, or a new note). */
  readonly editable: ReadonlySignal<boolean>;
  edit(text: string): void;
  setTitle(title: string): void;
  /** Reads the note again after a failed read. */
  retryLoad(): Promise<void>;
  flush(): Promise<void>;
  dispose(): Promise<void>;
}

export function createNoteEditor(deps: NoteEditorDeps): NoteEditorModel {
  const path = signal(deps.path);
  const title = signal(deps.path ? noteName(deps.path) : "");
  const text = signal("");
  const loaded = signal<NoteLoad>(deps.path ? "loading" : "ready");
  /** Set when the editor starts going away: no more edits, and no callbacks into the view once gone. */
  let closing = false;
  let disposed = false;

  const autosave = createAutosave({
    delayMs: deps.delayMs ?? NOTE_SAVE_DELAY_MS,
    canWrite: () => loaded.peek() === "ready",
    onError: (error) => deps.onSaveError?.(error),
    write: async (body) => {
      let target = path.peek();
      if (!target) {
        target = await deps.createNote({ title: title.peek().trim() || UNTITLED_NOTE, body, folder: NEW_NOTE_FOLDER });
        path.value = target;
        if (!disposed) deps.onCreated?.(target);
      } else {
        await deps.putNote(target, body);
      }
      deps.onSaved?.(target, body);
    },
  });

  const load = async () => {
    const target = path.peek();
    if (!target) return;
    loaded.value = "loading";
    try {
      const body = await deps.readNote(target);
      if (closing) return;
      text.value = body;
      loaded.value = "ready";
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
    async dispose() {
      if (closing) return;
      closing = true;
      await autosave.dispose().finally(() => {
        disposed = true;
      });
    },
  };
}
