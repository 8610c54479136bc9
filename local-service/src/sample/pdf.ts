// A small hand-written PDF: text pages in Helvetica and an outline with one entry per page.

export interface PdfPage {
  heading: string;
  lines: string[];
}

/** PDF literal strings: backslash, parentheses escaped; only Latin-1 text is written. */
function pdfString(text: string): string {
  return "(" + text.replace(/[\\()]/g, (c) => "\\" + c).replace(/[^\x20-\x7e]/g, "?") + ")";
}

function pageContent(page: PdfPage, number: number, total: number): string {
  const ops = ["BT", "/F2 20 Tf", "72 720 Td", `${pdfString(page.heading)} Tj`, "/F1 12 Tf", "0 -34 Td"];
  for (const line of page.lines) ops.push(`${pdfString(line)} Tj`, "0 -18 Td");
  ops.push("ET", "BT", "/F1 9 Tf", "280 40 Td", `${pdfString(`Page ${number} of ${total}`)} Tj`, "ET");
  return ops.join("\n");
}

export function buildPdf(title: string, pages: PdfPage[]): Buffer {
  // Object numbers: 1 catalog, 2 pages, 3 outlines, 4-5 fonts, 6 info, then per page: page, content, outline item.
  const objects: string[] = [];
  const n = pages.length;
  const pageObj = (i: number) => 7 + i * 3;
  const contentObj = (i: number) => 8 + i * 3;
  const outlineObj = (i: number) => 9 + i * 3;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R /PageMode /UseOutlines >>";
  objects[2] = `<< /Type /Pages /Kids [${pages.map((_, i) => `${pageObj(i)} 0 R`).join(" ")}] /Count ${n} >>`;
  objects[3] = `<< /Type /Outlines /First ${outlineObj(0)} 0 R /Last ${outlineObj(n - 1)} 0 R /Count ${n} >>`;
  objects[4] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
  objects[5] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>";
  objects[6] = `<< /Title ${pdfString(title)} /Producer (qUELVo local service) >>`;
  pages.forEach((page, i) => {
    const content = pageContent(page, i + 1, n);
    objects[pageObj(i)] =
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R /F2 5 0 R >> >> /Contents ${contentObj(i)} 0 R >>`;
    objects[contentObj(i)] = `<< /Length ${Buffer.byteLength(content, "latin1")} >>\nstream\n${content}\nendstream`;
    const links = [
      i > 0 ? `/Prev ${outlineObj(i - 1)} 0 R` : "",
      i < n - 1 ? `/Next ${outlineObj(i + 1)} 0 R` : "",
    ].filter(Boolean).join(" ");
    objects[outlineObj(i)] = `<< /Title ${pdfString(page.heading)} /Parent 3 0 R ${links} /Dest [${pageObj(i)} 0 R /XYZ 0 792 0] >>`;
  });

  let out = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
  const offsets: number[] = [];
  for (let i = 1; i < objects.length; i++) {
    offsets[i] = Buffer.byteLength(out, "latin1");
    out += `${i} 0 obj\n${objects[i]}\nendobj\n`;
  }
  const xref = Buffer.byteLength(out, "latin1");
  out += `xref\n0 ${objects.length}\n0000000000 65535 f \n`;
  for (let i = 1; i < objects.length; i++) out += `${String(offsets[i]).padStart(10, "0")} 00000 n \n`;
  out += `trailer\n<< /Size ${objects.length} /Root 1 0 R /Info 6 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, "latin1");
}
