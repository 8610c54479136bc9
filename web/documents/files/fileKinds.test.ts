// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { cssEscapePath, fileBaseName, fileExtension, fileKindIcon, fileTypeLabel, parentFolder, previewKind } from "./fileKinds";

describe("file kinds", () => {
  it.each([
    // path, base, parent, ext, kind, icon, type
    ["/notes/plan/a.md/", "a.md", "notes/plan", "md", "md", "file", "MD"],
    ["reports/Q3.PDF", "Q3.PDF", "reports", "pdf", "pdf", "book", "PDF"],
    ["data/table.csv", "table.csv", "data", "csv", "text", "table", "CSV"],
    ["pics/x.JPeG", "x.JPeG", "pics", "jpeg", "image", "image", "JPEG"],
    ["voice.m4a", "voice.m4a", "", "m4a", "audio", "speaker", "M4A"],
    ["src/main.rs", "main.rs", "src", "rs", "text", "file", "RS"],
    ["deck.pptx", "deck.pptx", "", "pptx", "unknown", "file", "PPTX"],
    ["Makefile", "Makefile", "", "", "unknown", "file", "File"],
    ["a.dir/README", "README", "a.dir", "", "unknown", "file", "File"],
    [".env", ".env", "", "env", "text", "file", "ENV"],
  ])("%j", (path, base, parent, ext, kind, icon, type) => {
    expect(fileBaseName(path)).toBe(base);
    expect(parentFolder(path)).toBe(parent);
    expect(fileExtension(path)).toBe(ext);
    expect(previewKind(path)).toBe(kind);
    expect(fileKindIcon(path)).toBe(icon);
    expect(fileTypeLabel({ path, is_dir: false })).toBe(type);
  });

  it("a folder's type is Folder whatever its name", () => {
    expect(fileTypeLabel({ path: "archive.zip", is_dir: true })).toBe("Folder");
  });

  it("escaped paths select exactly their row", () => {
    const tricky = 'a "b"\\c.md';
    const table = document.createElement("table");
    for (const path of ["a", tricky]) {
      const row = table.appendChild(document.createElement("tr"));
      row.setAttribute("data-fpath", path);
    }
    expect(table.querySelector(`[data-fpath="${cssEscapePath(tricky)}"]`)?.getAttribute("data-fpath")).toBe(tricky);
  });
});
