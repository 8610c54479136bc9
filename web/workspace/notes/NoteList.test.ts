import { describe, expect, it } from "vitest";
import { notesOfFolder, shownNotes, stepNote } from "./NoteList";
import { folderOfNote } from "./NotesView";
import { createdNotePathFromReply, saveFailureText } from "./notesApi";
import { ApiError } from "../../core/api";

const notes = [
  { path: "notes/b.md", name: "b.md", size: 10 },
  { path: "notes/A.md", name: "A.md", size: 300 },
  { path: "notes/c.md", name: "c.md" },
];

describe("the notes list", () => {
  it("shows only the folder's own notes, never transcripts or subfolders", () => {
    expect(
      notesOfFolder([
        { path: "/notes/a.md/", name: "a.md", is_dir: false, size: 1 },
        { path: "notes/sub", name: "sub", is_dir: true },
        { path: "notes/call-Transcript.MD", name: "call-Transcript.MD", is_dir: false },
        { path: "notes/pic.png", name: "pic.png", is_dir: false },
      ]),
    ).toEqual([{ path: "notes/a.md", name: "a.md", size: 1 }]);
  });

  it.each([
    ["", "name", ["A.md", "b.md", "c.md"]],
    ["", "size", ["A.md", "b.md", "c.md"]],
    ["  B ", "name", ["b.md"]],
    ["zz", "name", []],
  ] as const)("filter %j sorted by %s", (filter, sort, names) => {
    expect(shownNotes(notes, filter, sort).map((n) => n.name)).toEqual(names);
  });

  it.each([
    ["", 1, "notes/b.md"],
    ["notes/gone.md", -1, "notes/b.md"],
    ["notes/b.md", 1, "notes/A.md"],
    ["notes/c.md", 1, "notes/c.md"],
    ["notes/b.md", -1, "notes/b.md"],
  ] as const)("open %j, step %j → %j", (open, step, expected) => {
    expect(stepNote(notes, open, step)).toBe(expected);
  });

  it("has nothing to step to in an empty list", () => expect(stepNote([], "", 1)).toBeNull());
});

describe("note paths and replies", () => {
  it.each([
    ["notes/plan/a.md", "notes/plan"],
    ["a.md", "notes"],
  ])("the folder of %j is %j", (path, folder) => expect(folderOfNote(path)).toBe(folder));

  it("takes the created note's path from the reply, and refuses a reply without one", () => {
    expect(createdNotePathFromReply({ path: "/notes/untitled-note.md" })).toBe("notes/untitled-note.md");
    for (const bad of [null, {}, { path: "" }, { path: "/" }, { path: 7 }]) expect(() => createdNotePathFromReply(bad)).toThrow();
  });

  it("names the status of a refused save", () => {
    expect(saveFailureText(new ApiError(507, "full"))).toBe("Save failed (507)");
    expect(saveFailureText(new Error("offline_queued"))).toBe("Save failed");
  });
});
