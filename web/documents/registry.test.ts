import { describe, expect, it } from "vitest";
import { extOf, RendererTable, resolveRenderer } from "./registry";

describe("extOf", () => {
  it.each([
    ["docs/Q3.Report.PDF", "pdf"],
    ["Dockerfile", "dockerfile"],
    ["code/.gitignore", ".gitignore"],
    ["a\\b\\c.TXT", "txt"],
    ["folder.v2/README", "readme"],
    ["notes/a.md", "md"],
    ["archive.tar.gz", "gz"],
  ])("%s gives %s", (path, ext) => expect(extOf(path)).toBe(ext));
});

describe("resolveRenderer", () => {
  it.each([
    [{ path: "report.pdf" }, "pdf"],
    [{ path: "report.pdf.BAK" }, "code"],
    [{ path: "README" }, "code"],
    [{ path: "photo.JPG" }, "image"],
    [{ path: "deck.pptx" }, "office-convert"],
    [{ path: "brief.docm" }, "docx"],
    [{ path: "sheet.ods" }, "sheet"],
    [{ path: "data.tsv" }, "csv"],
    [{ path: "page.xhtml" }, "html"],
    [{ path: "notes.mdx" }, "markdown"],
    [{ path: "Makefile" }, "code"],
    [{ path: "blob", mime: "IMAGE/webp" }, "image"],
    [{ path: "blob", mime: "application/vnd.ms-powerpoint" }, "office-convert"],
    [{ path: "blob", mime: "text/x-rust" }, "code"],
    [{ path: "blob", mime: "text/html" }, "html"],
    [{ path: "blob", mime: "application/octet-stream" }, "code"],
    [{ path: "page.html", mime: "application/pdf" }, "html"],
  ])("%j is shown by %s", (input, id) => expect(resolveRenderer(input).id).toBe(id));

  it("lists every extension in one row only", () => {
    const all = RendererTable.flatMap((entry) => entry.extensions);
    expect(new Set(all).size).toBe(all.length);
  });
});
