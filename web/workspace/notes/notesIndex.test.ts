import { beforeEach, describe, expect, it } from "vitest";
import type { VaultNode } from "../../documents/vaultTree";
import {
  backlinksOf, buildNotesIndex, collectNotePaths, indexEntry, notesIndex, notesIndexing, notesWithTag,
  resetNotesIndex, resolveNoteName, tagCounts, updateNoteInIndex, type NoteIndexEntry,
} from "./notesIndex";

const file = (path: string, size = 10): VaultNode => ({ path, name: path.split("/").pop()!, is_dir: false, size });
const dir = (path: string): VaultNode => ({ path, name: path.split("/").pop()!, is_dir: true });

function mapOf(entries: NoteIndexEntry[]) {
  return new Map(entries.map((e) => [e.path, e]));
}

describe("collectNotePaths", () => {
  it("takes 250 notes breadth-first from notes in the server's order, never transcripts", async () => {
    const folders: Record<string, VaultNode[]> = {
      notes: [dir("notes/deep"), ...Array.from({ length: 200 }, (_, i) => file(`notes/n${i}.md`)), file("notes/call-transcript.md"), file("notes/pic.png")],
      "notes/deep": Array.from({ length: 100 }, (_, i) => file(`notes/deep/d${i}.md`)),
    };
    const listed: string[] = [];
    const paths = await collectNotePaths(async (prefix) => {
      listed.push(prefix);
      return folders[prefix] ?? [];
    });
    expect(paths).toHaveLength(250);
    expect(paths[0]).toBe("notes/n0.md");
    expect(paths[249]).toBe("notes/deep/d49.md");
    expect(paths.some((p) => p.includes("transcript"))).toBe(false);
    expect(listed).toEqual(["notes", "notes/deep"]);
  });
});

describe("buildNotesIndex", () => {
  beforeEach(() => resetNotesIndex());

  it("reads every note with at most six reads at once, and counts a failed read as empty", async () => {
    const names = Array.from({ length: 20 }, (_, i) => `notes/n${i}.md`);
    let running = 0;
    let peak = 0;
    await buildNotesIndex({
      listFolder: async () => names.map((p) => file(p)),
      readText: async (path) => {
        running++;
        peak = Math.max(peak, running);
        await new Promise((r) => setTimeout(r, 1));
        running--;
        if (path === "notes/n3.md") throw new Error("api 500");
        return `#t [[n${Number(path.slice(7, -3)) + 1}]]`;
      },
    });
    expect(peak).toBe(6);
    expect(notesIndex.value.size).toBe(20);
    expect(notesIndex.value.get("notes/n3.md")).toEqual({ path: "notes/n3.md", name: "n3", outgoing: [], tags: [] });
    expect(notesIndex.value.get("notes/n4.md")?.outgoing).toEqual(["n5"]);
    expect(notesIndexing.value).toBe(false);
  });

  it("a save made while the build runs is kept, and a second build does nothing", async () => {
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const build = buildNotesIndex({
      listFolder: async () => [file("notes/a.md"), file("notes/b.md")],
      readText: async (path) => {
        await gate;
        return path === "notes/a.md" ? "old text #old" : "";
      },
    });
    await new Promise((r) => setTimeout(r, 0));
    expect(notesIndexing.value).toBe(true);
    updateNoteInIndex("notes/a.md", "new text #new");
    updateNoteInIndex("notes/fresh.md", "[[a]]");
    release();
    await build;
    expect(notesIndex.value.get("notes/a.md")?.tags).toEqual(["new"]);
    expect(notesIndex.value.has("notes/fresh.md")).toBe(true);
    await buildNotesIndex({ listFolder: async () => { throw new Error("must not list again"); }, readText: async () => "" });
  });
});

describe("index queries", () => {
  const index = mapOf([
    indexEntry("notes/Zeta.md", "#Work [[alpha]]"),
    indexEntry("notes/alpha.md", "#work #home [[Zeta]]"),
    indexEntry("notes/beta.md", "#home [[ALPHA]]"),
    indexEntry("notes/sub/Alpha.md", ""),
  ]);

  it("counts tags as written, most used first, then by name", () => {
    expect(tagCounts(index)).toEqual([
      { tag: "home", count: 2 },
      { tag: "work", count: 1 },
      { tag: "Work", count: 1 },
    ]);
  });

  it("finds the notes of a tag ignoring case, sorted by name", () => {
    expect(notesWithTag(index, "WORK").map((e) => e.path)).toEqual(["notes/alpha.md", "notes/Zeta.md"]);
  });

  it("lists backlinks other than the note itself; an empty name has none", () => {
    expect(backlinksOf(index, " Alpha ", "notes/alpha.md").map((e) => e.path)).toEqual(["notes/beta.md", "notes/Zeta.md"]);
    expect(backlinksOf(index, "zeta", "notes/Zeta.md").map((e) => e.path)).toEqual(["notes/alpha.md"]);
    expect(backlinksOf(index, "  ", "x")).toEqual([]);
  });

  it("resolves a link to the first note with that name in index order", () => {
    expect(resolveNoteName(index, " ALPHA ")).toBe("notes/alpha.md");
    expect(resolveNoteName(index, "gamma")).toBeNull();
  });
});
