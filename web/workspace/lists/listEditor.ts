/**
 * One open list: its document, the autosave that writes it 600 ms after the last change,
 * and the library of lists with the creation of a new one.
 *
 * A reply for a list that is no longer open is dropped; a change made before the list has
 * loaded is ignored (there is nothing yet to change); leaving a list writes its pending
 * change at once instead of dropping it; a list whose read failed is never written.
 *
 * A cell typed into but not yet committed holds its commit here (`holdDraft`): leaving the
 * list, hiding the page or the page going away commits it first, as leaving the cell would,
 * so the typed text goes the same durable way as every other change.
 */
import { computed, signal } from "@preact/signals";
import { latestOnly } from "../../core/latest";
import { failed, failureText, loading, ready, type Loaded } from "../../core/loaded";
import { createAutosave, type Autosave, type SaveState } from "../kit/autosave";
import { conflictText, createDurableText, isWriteConflict, type DurableText } from "../kit/durableText";
import { keepVaultCopy } from "../kit/vaultCopy";
import { followQueuedWrites } from "../kit/followQueued";
import { vaultFileUrl } from "../../documents/vaultBytes";
import { freshVaultPath, vaultFileExists } from "../kit/freshPath";
import { listPath, listSlug, newListDocument, parseListFile, serializeListFile, titleFromPath, type ListDocument } from "./listFile";
import type { ListSummary } from "./listsApi";

export const LIST_SAVE_DELAY_MS = 600;
export const LIST_SAVED_HOLD_MS = 1400;

/** Shown when a failed save was left to the outbox, which keeps retrying it. */
export const LIST_LEFT_QUEUED_TEXT = "Save failed — kept and will be retried";

export interface ListEditorDeps {
  read: (path: string) => Promise<string | null>;
  /** Fails with `OfflineQueuedError` when the write was queued. */
  write: (path: string, text: string) => Promise<void>;
  /** Keeps the person's text next to a list that changed elsewhere; resolves with where it went. */
  keepCopy?: (path: string, text: string, at?: string) => Promise<string>;
  /** The durable write path of a list; tests give their own. */
  durable?: (path: string, io: { read: () => Promise<string>; put: (text: string) => Promise<void>; keepCopy: (text: string, at?: string) => Promise<string> }) => DurableText;
  /** Called after every successful write. */
  written?: (path: string) => void;
}

export function createListEditor(deps: ListEditorDeps) {
  const path = signal<string | null>(null);
  const doc = signal<Loaded<ListDocument>>(loading);
  const autosave = signal<Autosave | null>(null);
  const saveState = computed<SaveState>(() => autosave.value?.state.value ?? "idle");
  const reads = latestOnly();
  /** A text the person must see: both versions kept, or a failed save left to the outbox. */
  const notice = signal<string | null>(null);
  let durable: DurableText | null = null;
  let draft: (() => void) | null = null;

  /** A cell holds typed text not yet committed; the returned function lets go of it. */
  function holdDraft(commit: () => void): () => void {
    draft = commit;
    return () => {
      if (draft === commit) draft = null;
    };
  }

  function commitDraft(): void {
    const commit = draft;
    draft = null;
    commit?.();
  }

  /** The page is hidden (it may never come back): the typed cell is committed and kept locally now. */
  function keepDraft(): void {
    commitDraft();
    autosave.peek()?.keepNow();
  }
  let unfollow: () => void = () => undefined;

  function leave(): Promise<void> {
    commitDraft();
    reads.drop();
    unfollow();
    unfollow = () => undefined;
    const current = autosave.peek();
    const leaving = durable;
    autosave.value = null;
    path.value = null;
    durable = null;
    if (!current) return Promise.resolve();
    return current.dispose().then(async () => {
      if (!current.failed() || !leaving) return;
      await leaving.leaveFailed(current.latestText());
      notice.value = LIST_LEFT_QUEUED_TEXT;
    });
  }

  /** Synchronous, for page hide: keeps and sends the unwritten text. */
  function leavePage(): void {
    commitDraft();
    const current = autosave.peek();
    current?.keepNow();
    if (current && durable && current.pending()) durable.leave(current.latestText());
  }

  async function open(target: string, fallbackTitle?: string): Promise<void> {
    void leave();
    const current = reads.begin();
    path.value = target;
    doc.value = loading;
    let readOk = false;
    const io = {
      read: async () => (await deps.read(target)) ?? "",
      put: (text: string) => deps.write(target, text),
      keepCopy: (text: string, at?: string) => (deps.keepCopy ?? keepVaultCopy)(target, text, at),
    };
    const durableText = deps.durable ? deps.durable(target, io) : createDurableText({ endpoint: vaultFileUrl(target), file: target, ...io });
    durable = durableText;
    const title = fallbackTitle || titleFromPath(target);
    const showTheirs = (theirs: string, copy: string) => {
      if (!current()) return;
      doc.value = ready(parseListFile(theirs, title));
      notice.value = conflictText(copy);
    };
    const saver = createAutosave({
      delayMs: LIST_SAVE_DELAY_MS,
      savedHoldMs: LIST_SAVED_HOLD_MS,
      canWrite: () => readOk,
      keep: (text) => durableText.changed(text),
      write: async (text) => {
        const outcome = await durableText.write(text, () => saver.latestText());
        if (isWriteConflict(outcome)) {
          // What was changed meanwhile is in the copy now, and must not follow over the other text.
          saver.replaced(outcome.theirs);
          showTheirs(outcome.theirs, outcome.copy);
          deps.written?.(outcome.copy);
          return;
        }
        deps.written?.(target);
        return outcome === "queued" ? "queued" : undefined;
      },
    });
    autosave.value = saver;
    unfollow = followQueuedWrites(durableText, saver, (c) => showTheirs(c.theirs, c.copy));
    try {
      const text = await deps.read(target);
      if (!current()) return;
      readOk = true;
      const opened = durableText.opened(text ?? "");
      const shown = opened.verdict === "resend" ? opened.text : text;
      doc.value = ready(
        shown === null || shown === "" ? { title, columns: [{ name: "Item", type: "text" }], rows: [], body: "" } : parseListFile(shown, title),
      );
      if (opened.verdict === "resend") {
        saver.change(opened.text);
        void saver.flush();
      }
      if (opened.conflict) opened.conflict.then((c) => showTheirs(c.theirs, c.copy), () => undefined);
    } catch (error) {
      if (current()) doc.value = failed(failureText(error));
    }
  }

  /** Applies an edit to the loaded document and schedules its write. */
  function change(edit: (current: ListDocument) => ListDocument): void {
    notice.value = null;
    const loaded = doc.peek();
    const saver = autosave.peek();
    if (loaded.state !== "ready" || !saver) return;
    const next = edit(loaded.value);
    if (next === loaded.value) return;
    doc.value = ready(next);
    saver.change(() => serializeListFile(next));
  }

  return {
    path,
    doc,
    saveState,
    notice,
    open,
    change,
    leave,
    leavePage,
    holdDraft,
    keepDraft,
    flush: () => autosave.peek()?.flush() ?? Promise.resolve(),
  };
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
