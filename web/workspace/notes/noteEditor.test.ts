import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { OfflineQueuedError } from "../../core/api";
import { createDurableText } from "../kit/durableText";
import { createNoteEditor, type NoteEditorDeps } from "./noteEditor";
import type { NoteCreateRequest } from "./notesApi";
import { deferred, type Deferred } from "../testing";

interface Call {
  kind: "put" | "create";
  path?: string;
  body: string;
  request?: NoteCreateRequest;
  mutationId?: string;
  resolve: (value?: unknown) => void;
  reject: (error: unknown) => void;
}

function fakeService(readResult?: () => Promise<string>) {
  const calls: Call[] = [];
  let stored = "stored text";
  const deps: NoteEditorDeps = {
    path: "",
    readNote: vi.fn(readResult ?? (async () => stored)),
    putNote: vi.fn((path, body) => new Promise<void>((resolve, reject) => calls.push({ kind: "put", path, body, resolve: () => { stored = body; resolve(); }, reject }))),
    createNote: vi.fn((request, mutationId) => new Promise<string>((resolve, reject) => calls.push({ kind: "create", body: request.body, request, mutationId, resolve: (v) => { stored = request.body; resolve(v as string); }, reject }))),
    onCreated: vi.fn(),
    onSaved: vi.fn(),
    onSaveError: vi.fn(),
    onLoadError: vi.fn(),
  };
  return { deps, calls };
}

const tick = () => vi.advanceTimersByTimeAsync(0);

describe("createNoteEditor", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("a new note is created once as an untitled note in notes, and text typed meanwhile is written to its path right after", async () => {
    const { deps, calls } = fakeService();
    const editor = createNoteEditor(deps);
    editor.setTitle("   ");
    editor.edit("first");
    await vi.advanceTimersByTimeAsync(900);
    expect(calls.map((c) => c.kind)).toEqual(["create"]);
    expect(calls[0].request).toEqual({ title: "Untitled note", body: "first", folder: "notes" });
    editor.edit("first and more");
    await vi.advanceTimersByTimeAsync(900);
    expect(calls).toHaveLength(1);
    calls[0].resolve("notes/untitled-note.md");
    await tick();
    await tick();
    expect(editor.path.value).toBe("notes/untitled-note.md");
    expect(deps.onCreated).toHaveBeenCalledWith("notes/untitled-note.md");
    expect(calls.map((c) => [c.kind, c.path, c.body])).toEqual([
      ["create", undefined, "first"],
      ["put", "notes/untitled-note.md", "first and more"],
    ]);
    expect(editor.saveState.value).toBe("saving");
    calls[1].resolve();
    await tick();
    expect(editor.saveState.value).toBe("saved");
    expect(deps.onSaved).toHaveBeenLastCalledWith("notes/untitled-note.md", "first and more");
  });

  it("a title cannot change once the note has a path", async () => {
    const { deps } = fakeService();
    const editor = createNoteEditor({ ...deps, path: "notes/Alpha.md" });
    expect(editor.title.value).toBe("Alpha");
    editor.setTitle("Renamed");
    expect(editor.title.value).toBe("Alpha");
  });

  it("a note whose read failed is read-only, writes nothing, and becomes editable after a good retry", async () => {
    let fail = true;
    const { deps, calls } = fakeService(async () => {
      if (fail) throw new Error("api 500: down");
      return "real text";
    });
    const editor = createNoteEditor({ ...deps, path: "notes/a.md" });
    await tick();
    expect(editor.loaded.value).toBe("failed");
    expect(deps.onLoadError).toHaveBeenCalledTimes(1);
    editor.edit("typed over nothing");
    await vi.advanceTimersByTimeAsync(5000);
    await editor.flush();
    expect(calls).toHaveLength(0);
    expect(editor.text.value).toBe("");
    fail = false;
    await editor.retryLoad();
    expect(editor.editable.value).toBe(true);
    expect(editor.text.value).toBe("real text");
    editor.edit("real text!");
    await vi.advanceTimersByTimeAsync(900);
    expect(calls.map((c) => [c.path, c.body])).toEqual([["notes/a.md", "real text!"]]);
  });

  it("going away flushes the pending change and refuses later edits", async () => {
    const { deps, calls } = fakeService();
    const editor = createNoteEditor({ ...deps, path: "notes/a.md" });
    await tick();
    editor.edit("last change");
    const gone = editor.dispose();
    editor.edit("after leaving");
    await tick();
    expect(calls.map((c) => c.body)).toEqual(["last change"]);
    calls[0].resolve();
    await gone;
    await vi.advanceTimersByTimeAsync(5000);
    expect(calls).toHaveLength(1);
  });

  it("a failed save reports the error and leaves the text in the editor", async () => {
    const { deps, calls } = fakeService();
    const editor = createNoteEditor({ ...deps, path: "notes/a.md" });
    await tick();
    editor.edit("kept");
    await vi.advanceTimersByTimeAsync(900);
    calls[0].reject(new Error("api 500: boom"));
    await tick();
    expect(editor.saveState.value).toBe("error");
    expect(deps.onSaveError).toHaveBeenCalledTimes(1);
    expect(editor.text.value).toBe("kept");
    expect(deps.onSaved).not.toHaveBeenCalled();
  });

  it("a create queued offline is asked for again with the same id and request, never as a second note", async () => {
    vi.stubGlobal("window", new EventTarget());
    const { deps, calls } = fakeService();
    const editor = createNoteEditor(deps);
    editor.setTitle("Offline draft");
    editor.edit("one");
    await vi.advanceTimersByTimeAsync(900);
    calls[0].reject(new OfflineQueuedError());
    await tick();
    expect(editor.saveState.value).toBe("queued");
    editor.edit("one two");
    await vi.advanceTimersByTimeAsync(900);
    calls[1].reject(new OfflineQueuedError());
    await tick();
    expect(calls.map((c) => [c.kind, c.mutationId, c.request?.body])).toEqual([
      ["create", calls[0].mutationId, "one"],
      ["create", calls[0].mutationId, "one"],
    ]);
    window.dispatchEvent(new Event("online"));
    await vi.advanceTimersByTimeAsync(1);
    calls[2].resolve("notes/offline-draft.md");
    await tick();
    await tick();
    expect(calls.slice(2).map((c) => [c.kind, c.mutationId ?? c.path, c.body])).toEqual([
      ["create", calls[0].mutationId, "one"],
      ["put", "notes/offline-draft.md", "one two"],
    ]);
    expect(calls[0].request?.title).toBe("Offline draft");
    vi.unstubAllGlobals();
  });

  it("a note changed elsewhere is not overwritten: the typed text goes to a copy and the editor shows the other text", async () => {
    const { deps, calls } = fakeService();
    const copies: string[] = [];
    const onConflict = vi.fn();
    let service = "stored text";
    const editor = createNoteEditor({
      ...deps,
      readNote: async () => service,
      path: "notes/a.md",
      onConflict,
      durable: (target, io) =>
        createDurableText({
          endpoint: `/test/${target}`,
          read: () => io.readNote(target),
          put: (text) => io.putNote(target, text),
          keepCopy: async (mine) => {
            copies.push(mine);
            return "notes/a-conflict.md";
          },
        }),
    });
    await tick();
    service = "written in another tab";
    editor.edit("stored text, mine");
    await vi.advanceTimersByTimeAsync(900);
    await tick();
    expect(calls).toHaveLength(0);
    expect(copies).toEqual(["stored text, mine"]);
    expect(editor.text.value).toBe("written in another tab");
    expect(onConflict).toHaveBeenCalledWith("Changed elsewhere — kept both: yours is in notes/a-conflict.md");
    // What the note's name holds now is the other text: the notes index hears that one.
    expect(deps.onSaved).toHaveBeenLastCalledWith("notes/a.md", "written in another tab");
    expect(deps.onSaved).not.toHaveBeenCalledWith("notes/a.md", "stored text, mine");
  });

  it("text typed while a save finds the note changed elsewhere goes to the same copy, never over the other text; typing afterwards is written", async () => {
    const { deps, calls } = fakeService();
    const files = new Map<string, string>([["notes/a.md", "stored text"]]);
    const reads: Array<Deferred<void>> = [];
    const copying: Array<Deferred<void>> = [];
    const onConflict = vi.fn();
    const editor = createNoteEditor({
      ...deps,
      path: "notes/a.md",
      onConflict,
      durable: (target, io) =>
        createDurableText({
          endpoint: `/test/${target}`,
          read: async () => {
            const read = deferred<void>();
            reads.push(read);
            await read.promise;
            return files.get(target)!;
          },
          put: async (text) => {
            await io.putNote(target, text);
            files.set(target, text);
          },
          keepCopy: async (mine, at) => {
            const done = deferred<void>();
            copying.push(done);
            await done.promise;
            files.set(at ?? "notes/a-conflict.md", mine);
            return at ?? "notes/a-conflict.md";
          },
        }),
    });
    await tick();
    files.set("notes/a.md", "written in another tab");
    editor.edit("stored text A");
    await vi.advanceTimersByTimeAsync(900);
    editor.edit("stored text A x");
    reads[0]!.resolve();
    await tick();
    editor.edit("stored text A xy");
    copying[0]!.resolve();
    await tick();
    copying[1]!.resolve();
    await tick();
    expect(editor.text.value).toBe("written in another tab");
    expect(onConflict).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(5000);
    expect(calls).toHaveLength(0);
    expect(Object.fromEntries(files)).toEqual({ "notes/a.md": "written in another tab", "notes/a-conflict.md": "stored text A xy" });
    expect(editor.saveState.value).not.toBe("error");

    editor.edit("written in another tab, and mine");
    await vi.advanceTimersByTimeAsync(900);
    reads[1]!.resolve();
    await tick();
    calls[0]!.resolve();
    await tick();
    expect(files.get("notes/a.md")).toBe("written in another tab, and mine");
    expect(editor.saveState.value).toBe("saved");
  });
});
