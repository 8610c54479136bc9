import { describe, expect, it } from "vitest";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import JSZip from "jszip";
import mammoth from "mammoth";
import * as XLSX from "@e965/xlsx";
import { generateSampleBinaries } from "./generateBinaries";

describe("generated sample documents", () => {
  // Generous limit: the PDF reader is a large module to load on a busy machine.
  it("open in the readers the viewer uses", { timeout: 60_000 }, async () => {
    const root = mkdtempSync(join(tmpdir(), "quelvo-sample-"));
    try {
      await generateSampleBinaries(root, new Date("2026-12-17T10:00:00Z"));
      const bytes = (p: string) => readFileSync(join(root, p));

      const pdfjs = await import("pdfjs-dist/legacy/build/pdf.mjs");
      const pdf = await pdfjs.getDocument({ data: new Uint8Array(bytes("docs/quarterly-review.pdf")), verbosity: 0 }).promise;
      expect(pdf.numPages).toBe(4);
      const outline = await pdf.getOutline();
      expect(outline.map((o) => o.title)).toEqual(["Summary", "Revenue", "Risks", "Next quarter"]);
      expect(await pdf.getPageIndex((outline[2]!.dest as unknown[])[0] as never)).toBe(2);

      const handbook = await pdfjs.getDocument({ data: new Uint8Array(bytes("docs/field-handbook.pdf")), verbosity: 0 }).promise;
      expect(handbook.numPages).toBe(8);
      const chapters = await handbook.getOutline();
      expect(chapters.map((o) => [o.title, o.items.map((i) => i.title)])).toEqual([
        ["Getting started", ["Your first week", "Accounts and access"]],
        ["Working in the vault", ["Notes and links", "Files and documents", "Search"]],
        ["Projects", ["Atlas", "Harbor", "Orchard"]],
      ]);
      expect(await handbook.getPageIndex((chapters[2]!.items[1]!.dest as unknown[])[0] as never)).toBe(6);

      const docx = await mammoth.convertToHtml({ buffer: bytes("docs/onboarding.docx") });
      expect(docx.value).toContain("<h1>Your first day</h1>");

      const book = XLSX.read(bytes("data/forecast.xlsx"));
      expect(book.SheetNames).toEqual(["Forecast", "Assumptions"]);
      const assumptions = book.Sheets["Assumptions"]!;
      // Stored as a number shown as a percentage, and as a day serial number shown as a date.
      expect([assumptions["B3"]?.v, assumptions["B3"]?.w]).toEqual([0.018, "1.8%"]);
      expect([assumptions["B4"]?.t, assumptions["B4"]?.v, assumptions["B4"]?.w]).toEqual(["n", 46449, "3/3/27"]);

      const pptx = await JSZip.loadAsync(bytes("docs/atlas-pitch.pptx"));
      expect(Object.keys(pptx.files).filter((f) => /^ppt\/slides\/slide\d+\.xml$/.test(f))).toHaveLength(3);

      expect(bytes("images/harbor-diagram.png").subarray(1, 4).toString()).toBe("PNG");
      expect([...bytes("images/team-offsite.jpg").subarray(0, 2)]).toEqual([0xff, 0xd8]);
      expect(readFileSync(join(root, "planner/2026-12-17.md"), "utf8")).toContain("# Plan — 2026-12-17");
    } finally {
      rmSync(root, { recursive: true, force: true });
    }
  });
});
