/**
 * One open list: its document, the autosave that writes it 600 ms after the last change,
 * and the library of lists with the creation of a new one.
 *
 * A reply for a list that is no longer open is dropped; a change made before the list has
 * loaded is ignored (there is nothing yet to change); leaving a list writes its pending
 * change at once instead of dropping it; a list whose read failed is never written.
 */
import { computed, signal } from "@preact/signals";
import { latestOnly } from "../../core/latest";
import { failed, failureText, loading, ready, type Loaded } from "../../core/loaded";
import { createAutosave, type Autosave, type SaveState } from "../kit/autosave";
import { freshVaultPath, vaultFileExists } from "../kit/freshPath";
import { listPath, listSlug, newListDocument, parseListFile, serializeListFile, titleFromPath, type ListDocument } from "./listFile";
import type { ListSummary } from "./listsApi";

export const LIST_SAVE_DELAY_MS = 600;
export const LIST_SAVED_HOLD_MS = 1400;

export interface ListEditorDeps {
  read: (path: string) => Promise<string | null>;
  write: (path: string, text: string) => Promise<void>;
  /** Called after every successful write. */
  written?: (path: string) => void;
}

export function createListEditor(deps: ListEditorDeps) {
  const path = signal<string | null>(null);
  const doc = signal<Loaded<ListDocument>>(loading);
  const autosave = signal<Autosave | null>(null);
  const saveState = computed<SaveState>(() => autosave.value?.state.value ?? "idle");
  const reads = latestOnly();

  function leave(): Promise<void> {
    reads.drop();
    const current = autosave.peek();
    autosave.value = null;
    path.value = null;
    return current ? current.dispose() : Promise.resolve();
  }

  async function open(target: string, fallbackTitle?: string): Promise<void> {
    void leave();
    const current = reads.begin();
    path.value = target;
    doc.value = loading;
    let readOk = false;
    const saver = createAutosave({
      delayMs: LIST_SAVE_DELAY_MS,
      savedHoldMs: LIST_SAVED_HOLD_MS,
      canWrite: () => readOk,
      write: async (text) => {
        await deps.write(target, text);
        deps.written?.(target);
      },
    });
    autosave.value = saver;
    const title = fallbackTitle || titleFromPath(target);
    try {
      const text = await deps.read(target);
      if (!current()) return;
      readOk = true;
      doc.value = ready(
        text === null ? { title, columns: [{ name: "Item", type: "text" }], rows: [], body: "" } : parseListFile(text, title),
      );
    } catch (error) {
      if (current()) doc.value = failed(failureText(error));
    }
  }

  /** Applies an edit to the loaded document and schedules its write. */
  function change(edit: (current: ListDocument) => ListDocument): void {
    const loaded = doc.peek();
    const saver = autosave.peek();
    if (loaded.state !== "ready" || !saver) return;
    const next = edit(loaded.value);
    if (next === loaded.value) return;
    doc.value = ready(next);
    saver.change(() => serializeListFile(next));
  }

  return { path, doc, saveState, open, change, leave, flush: () => autosave.peek()?.flush() ?? Promise.resolve() };
}

export type ListEditor = ReturnType<typeof createListEditor>;

export interface ListLibraryDeps {
  fetch: () => Promise<ListSummary[]>;
  write: (path: string, text: string) => Promise<void>;
  exists?: (path: string) => Promise<boolean>;
  written?: (path: string) => void;
}

export function createListLibrary(deps: ListLibraryDeps) {
  const lists = signal<Loaded<ListSummary[]>>(loading);
  const creating = signal(false);
  const loads = latestOnly();

  async function load(): Promise<void> {
    const current = loads.begin();
    lists.value = loading;
    try {
      const value = await deps.fetch();
      if (current()) lists.value = ready(value);
    } catch (error) {
      if (current()) lists.value = failed(failureText(error));
    }
  }

  /** Writes a new list under a name no file has yet; its path, or null after a failure (shown as the library's error). */
  async function create(title: string): Promise<string | null> {
    if (creating.peek()) return null;
    creating.value = true;
    try {
      const stem = listPath(listSlug(title)).slice(0, -".md".length);
      const path = await freshVaultPath(stem, ".md", deps.exists ?? vaultFileExists);
      await deps.write(path, serializeListFile(newListDocument(title)));
      deps.written?.(path);
      return path;
    } catch (error) {
      loads.drop();
      lists.value = failed(failureText(error));
      return null;
    } finally {
      creating.value = false;
    }
  }

  return { lists, creating, load, create };
}

export type ListLibrary = ReturnType<typeof createListLibrary>;
