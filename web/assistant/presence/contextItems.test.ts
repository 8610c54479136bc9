import { beforeEach, describe, expect, it } from "vitest";
import { openDocument } from "../openDocument";
import { addContextItem, clearContextItems, contextItems, contextKind, contextKindIcon, fileNameOf, trackDocumentRequests, withContextItem } from "./contextItems";

describe("contextKind", () => {
  it.each([
    ["decisions-learnings/2024-q3.md", "Decision"],
    ["projects/atlas/key-decisions.md", "Decision"],
    ["session-summary/monday.md", "Session"],
    ["notes/ai-session-summary-0412.md", "Session"],
    ["risks-registry.md", "Risk"],
    ["risk-registry/atlas.csv", "Risk"],
    ["projects/atlas/Risk-Registry.xlsx", "Risk"],
    ["meetings/standup.md", "Meeting"],
    ["meetings/recording.pdf", "Meeting"],
    ["notes/standup.md", "Note"],
    ["Reports/Q3.PDF", "File"],
    ["exports/table.jpeg", "File"],
    ["docs/readme", "Source"],
    ["docs/archive.tar", "Source"],
    ["", "Source"],
  ])("%s is a %s", (path, kind) => {
    expect(contextKind(path)).toBe(kind);
  });

  it.each([
    ["Decision", "plan"],
    ["Session", "memory"],
    ["Risk", "plan"],
    ["Meeting", "meetings"],
    ["Note", "notes"],
    ["File", "files"],
    ["Source", "notes"],
  ] as const)("%s rows show the %s icon", (kind, icon) => {
    expect(contextKindIcon(kind)).toBe(icon);
  });

  it.each([
    ["a/b/c.md", "c.md"],
    ["a/b/", "b"],
    ["/top.md", "top.md"],
    ["", ""],
  ])("file name of %j is %j", (path, name) => {
    expect(fileNameOf(path)).toBe(name);
  });
});

describe("withContextItem", () => {
  const base = withContextItem(withContextItem([], "notes/a.md", "qUELVo", "Alpha", 1), "files/b.pdf", "you", undefined, 2);

  it("puts the newest first with the file name as label", () => {
    expect(base.map((i) => [i.id, i.label, i.kind, i.via, i.seq])).toEqual([
      ["files/b.pdf", "b.pdf", "File", "you", 2],
      ["notes/a.md", "Alpha", "Note", "qUELVo", 1],
    ]);
  });

  it("moves a listed path to the top, keeping its label, kind and via", () => {
    const next = withContextItem(base, "notes/a.md", "you", undefined, 3);
    expect(next.map((i) => [i.id, i.label, i.via, i.seq])).toEqual([
      ["notes/a.md", "Alpha", "qUELVo", 3],
      ["files/b.pdf", "b.pdf", "you", 2],
    ]);
  });

  it("a title replaces the label of a listed path", () => {
    expect(withContextItem(base, "files/b.pdf", "qUELVo", "Budget", 3)[0]!.label).toBe("Budget");
  });

  it("keeps at most 14 entries: the 15th pushes out the oldest", () => {
    let list = withContextItem([], "doc-0.md", "you", undefined, 0);
    for (let i = 1; i < 15; i++) list = withContextItem(list, `doc-${i}.md`, "you", undefined, i);
    expect(list).toHaveLength(14);
    expect(list[0]!.id).toBe("doc-14.md");
    expect(list.some((i) => i.id === "doc-0.md")).toBe(false);
  });
});

describe("document requests", () => {
  beforeEach(() => clearContextItems());

  it("records every request once, the current one at subscription included, and clearing does not bring it back", () => {
    openDocument("notes/before.md");
    trackDocumentRequests();
    trackDocumentRequests();
    expect(contextItems.value.map((i) => i.id)).toEqual(["notes/before.md"]);
    openDocument("notes/before.md");
    expect(contextItems.value).toHaveLength(1);
    clearContextItems();
    expect(contextItems.value).toEqual([]);
    openDocument("files/next.pdf");
    expect(contextItems.value.map((i) => [i.id, i.via])).toEqual([["files/next.pdf", "you"]]);
  });

  it("ignores an empty path", () => {
    addContextItem("");
    expect(contextItems.value).toEqual([]);
  });

  it("cited sources a, b, c followed by opening a keep c, b, a at the top when a is opened as it is added", () => {
    trackDocumentRequests();
    addContextItem("a.md", "qUELVo");
    openDocument("a.md");
    addContextItem("b.md", "qUELVo");
    addContextItem("c.md", "qUELVo");
    expect(contextItems.value.map((i) => `${i.id}:${i.via}`)).toEqual(["c.md:qUELVo", "b.md:qUELVo", "a.md:qUELVo"]);
  });
});
