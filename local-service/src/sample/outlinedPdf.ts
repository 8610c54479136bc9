// Multi-page PDFs with a two-level outline (chapters and their sections), made with PDFKit.
import PDFDocument from "pdfkit";

export interface PdfSection {
  title: string;
  paragraphs: string[];
}

export interface PdfChapter {
  title: string;
  sections: PdfSection[];
}

/** Every section starts a page; its outline entry sits under its chapter's entry. */
export function buildOutlinedPdf(title: string, chapters: PdfChapter[]): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    const doc = new PDFDocument({ autoFirstPage: false, info: { Title: title, Producer: "qUELVo local service" }, compress: true });
    const chunks: Buffer[] = [];
    doc.on("data", (chunk: Buffer) => chunks.push(chunk));
    doc.on("end", () => resolve(Buffer.concat(chunks)));
    doc.on("error", reject);
    let page = 0;
    for (const chapter of chapters) {
      let chapterItem: ReturnType<typeof doc.outline.addItem> | null = null;
      for (const section of chapter.sections) {
        doc.addPage({ size: "LETTER", margin: 72 });
        page += 1;
        if (!chapterItem) {
          chapterItem = doc.outline.addItem(chapter.title);
          doc.font("Helvetica-Bold").fontSize(22).text(chapter.title);
          doc.moveDown(0.5);
        }
        chapterItem.addItem(section.title);
        doc.font("Helvetica-Bold").fontSize(15).text(section.title);
        doc.moveDown(0.4);
        doc.font("Helvetica").fontSize(11.5);
        for (const paragraph of section.paragraphs) doc.text(paragraph, { lineGap: 2 }).moveDown(0.6);
        // The footer sits in the bottom margin; without lifting the margin PDFKit would start a new page.
        const bottom = doc.page.margins.bottom;
        doc.page.margins.bottom = 0;
        doc.font("Helvetica").fontSize(9).text(`Page ${page}`, 72, 740, { align: "center", width: 468, lineBreak: false });
        doc.page.margins.bottom = bottom;
      }
    }
    doc.end();
  });
}

/** A long synthetic document for benchmarks: `pages` pages, ten sections per chapter. */
export function syntheticChapters(pages: number): PdfChapter[] {
  const chapters: PdfChapter[] = [];
  for (let p = 0; p < pages; p++) {
    const c = Math.floor(p / 10);
    if (!chapters[c]) chapters[c] = { title: `Chapter ${c + 1}`, sections: [] };
    chapters[c].sections.push({
      title: `Section ${p + 1}`,
      paragraphs: Array.from({ length: 4 }, (_, i) =>
        `Paragraph ${i + 1} of page ${p + 1}: the quarterly figures, the migration plan and the research interviews are summarised here so that every page carries a realistic amount of text for the text layer.`),
    });
  }
  return chapters;
}
