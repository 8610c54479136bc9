import { describe, expect, it } from "vitest";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import JSZip from "jszip";
import mammoth from "mammoth";
import * as XLSX from "xlsx";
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

      const docx = await mammoth.convertToHtml({ buffer: bytes("docs/onboarding.docx") });
      expect(docx.value).toContain("<h1>Your first day</h1>");

      const book = XLSX.read(bytes("data/forecast.xlsx"));
      expect(book.SheetNames).toEqual(["Forecast", "Assumptions"]);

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
