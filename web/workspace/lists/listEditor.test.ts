import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, flushMicrotasks } from "../testing";
import { addRow, setCell } from "./listEdits";
import { createListEditor, createListLibrary } from "./listEditor";

const FILE = "---\nlist: Books\ncolumns:\n  - {name: Title, type: text}\n---\n| Title |\n| --- |\n| Dune |\n";

function editorWith(files: Record<string, string | Promise<string | null> | null | Error>) {
  const writes: Array<[string, string]> = [];
  const editor = createListEditor({
    read: async (path) => {
      const file = files[path];
      if (file instanceof Error) throw file;
      return (await file) ?? null;
    },
    write: async (path, text) => {
      writes.push([path, text]);
    },
  });
  return { editor, writes };
}

describe("list editor", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("writes once, 600 ms after the last of several changes", async () => {
    const { editor, writes } = editorWith({ "lists/books.md": FILE });
    await editor.open("lists/books.md");
    editor.change(addRow);
    await vi.advanceTimersByTimeAsync(400);
    editor.change(addRow);
    expect(editor.saveState.value).toBe("idle");
    await vi.advanceTimersByTimeAsync(599);
    expect(writes).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(writes).toHaveLength(1);
    expect(writes[0]![1].endsWith("| Dune |\n|  |\n|  |\n")).toBe(true);
    expect(editor.saveState.value).toBe("saved");
  });

  it("writes a pending change when the list is left instead of dropping it", async () => {
    const { editor, writes } = editorWith({ "lists/books.md": FILE, "lists/other.md": FILE });
    await editor.open("lists/books.md");
    editor.change(addRow);
    await editor.open("lists/other.md");
    await flushMicrotasks();
    expect(writes.map(([path]) => path)).toEqual(["lists/books.md"]);
  });

  it.each([
    ["leaving the list writes it", "leave"],
    ["the page going away keeps it and sends it on leave", "leavePage"],
  ] as const)("a cell's typed but uncommitted text is committed first: %s", async (_case, how) => {
    const left: string[] = [];
    const kept: string[] = [];
    const writes: string[] = [];
    const editor = createListEditor({
      read: async () => FILE,
      write: async () => undefined,
      durable: () => ({
        opened: (text) => ({ text, verdict: "none" }),
        changed: (text) => void kept.push(text),
        reverted: () => undefined,
        write: async (text) => (writes.push(text), "saved"),
        leave: (text) => void left.push(text),
        leaveFailed: async () => undefined,
        keepInCopy: async () => undefined,
        follow: () => () => undefined,
      }),
    });
    await editor.open("lists/books.md");
    const release = editor.holdDraft(() => editor.change((d) => setCell(d, 0, 0, "Dune Messiah")));
    if (how === "leave") await editor.leave();
    else editor.leavePage();
    release();
    const sent = how === "leave" ? writes : left;
    expect(sent).toHaveLength(1);
    expect(sent[0]).toContain("| Dune Messiah |");
    expect(kept.at(-1)).toContain("| Dune Messiah |");
  });

  it("a cell changed while a save finds the list changed elsewhere goes to the same copy, never over the other list; a change afterwards is written", async () => {
    const THEIRS = FILE.replace("| Dune |", "| Emma |");
    const files = new Map([["lists/books.md", FILE]]);
    let held: ReturnType<typeof deferred<void>> | null = null;
    const editor = createListEditor({
      read: async (path) => {
        if (held) await held.promise;
        return files.get(path) ?? null;
      },
      write: async (path, text) => void files.set(path, text),
      keepCopy: async (_path, text, at) => {
        files.set(at ?? "lists/books-conflict.md", text);
        return at ?? "lists/books-conflict.md";
      },
    });
    await editor.open("lists/books.md");
    files.set("lists/books.md", THEIRS);
    held = deferred<void>();
    editor.change((doc) => setCell(doc, 0, 0, "Dune!"));
    await vi.advanceTimersByTimeAsync(600);
    editor.change((doc) => setCell(doc, 0, 0, "Dune!!"));
    held.resolve();
    held = null;
    await vi.advanceTimersByTimeAsync(5000);
    expect(files.get("lists/books.md")).toBe(THEIRS);
    expect(files.get("lists/books-conflict.md")).toContain("| Dune!! |");
    expect(editor.doc.value.state === "ready" && editor.doc.value.value.rows).toEqual([["Emma"]]);
    expect(editor.notice.value).toBe("Changed elsewhere — kept both: yours is in lists/books-conflict.md");

    editor.change((doc) => setCell(doc, 0, 0, "Emma!"));
    await vi.advanceTimersByTimeAsync(600);
    expect(files.get("lists/books.md")).toContain("| Emma! |");
    expect(files.get("lists/books-conflict.md")).toContain("| Dune!! |");
  });

  it("drops the reply of a list no longer open and ignores changes before the load", async () => {
    const slow = deferred<string | null>();
    const { editor, writes } = editorWith({ "lists/slow.md": slow.promise, "lists/books.md": FILE });
    const first = editor.open("lists/slow.md");
    editor.change(addRow);
    await editor.open("lists/books.md");
    slow.resolve("---\nlist: Slow\n---\n");
    await first;
    const doc = editor.doc.value;
    expect(doc.state === "ready" && doc.value.title).toBe("Books");
    await vi.advanceTimersByTimeAsync(1000);
    expect(writes).toHaveLength(0);
  });

  it("opens a missing file as an unsaved list with one Item column; a failed read is never written", async () => {
    const { editor, writes } = editorWith({ "lists/new-one.md": null, "lists/broken.md": new Error("api 500: boom") });
    await editor.open("lists/new-one.md");
    const doc = editor.doc.value;
    expect(doc.state === "ready" && doc.value).toEqual({ title: "New One", columns: [{ name: "Item", type: "text" }], rows: [], body: "" });
    await editor.open("lists/broken.md");
    expect(editor.doc.value).toEqual({ state: "failed", message: "api 500: boom" });
    editor.change(addRow);
    await editor.leave();
    expect(writes).toHaveLength(0);
  });
});

describe("list library", () => {
  it("creates a new list under a name no file has yet", async () => {
    const taken = new Set(["lists/groceries.md", "lists/groceries-2.md"]);
    const writes: string[] = [];
    const library = createListLibrary({
      fetch: async () => [],
      exists: async (path) => taken.has(path),
      write: async (path) => void writes.push(path),
    });
    expect(await library.create("Groceries!")).toBe("lists/groceries-3.md");
    expect(writes).toEqual(["lists/groceries-3.md"]);
  });

  it("writes nothing when it cannot tell whether the name is free", async () => {
    const writes: string[] = [];
    const library = createListLibrary({
      fetch: async () => [],
      exists: async () => {
        throw new Error("api 503: busy");
      },
      write: async (path) => void writes.push(path),
    });
    expect(await library.create("Groceries")).toBeNull();
    expect(writes).toEqual([]);
    expect(library.lists.value).toEqual({ state: "failed", message: "api 503: busy" });
  });
});
