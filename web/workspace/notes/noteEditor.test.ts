import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createNoteEditor, type NoteEditorDeps } from "./noteEditor";
import type { NoteCreateRequest } from "./notesApi";

interface Call {
  kind: "put" | "create";
  path?: string;
  body: string;
  request?: NoteCreateRequest;
  resolve: (value?: unknown) => void;
  reject: (error: unknown) => void;
}

function fakeService(readResult: () => Promise<string> = async () => "stored text") {
  const calls: Call[] = [];
  const deps: NoteEditorDeps = {
    path: "",
    readNote: vi.fn(readResult),
    putNote: vi.fn((path, body) => new Promise<void>((resolve, reject) => calls.push({ kind: "put", path, body, resolve: () => resolve(), reject }))),
    createNote: vi.fn((request) => new Promise<string>((resolve, reject) => calls.push({ kind: "create", body: request.body, request, resolve: (v) => resolve(v as string), reject }))),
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
});
