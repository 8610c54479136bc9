// Writes the binary sample documents into a vault copy, with their text for the assistant's search.
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { buildPdf, type PdfPage } from "./pdf";
import { encodePng } from "./png";
import { encodeJpeg } from "./jpeg";
import { buildDocx, buildPptx, buildXlsx, type DocxBlock, type SheetSpec, type Slide } from "./office";
import { buildOutlinedPdf, type PdfChapter } from "./outlinedPdf";
import { EXTRACTED_TEXT_FILE, type ExtractedText } from "../chat/vaultSearch";

export const REVIEW_PAGES: PdfPage[] = [
  { heading: "Summary", lines: ["Quarterly review of Northwind Studio, fourth quarter 2026.", "Revenue grew 18 percent over the third quarter.", "The Atlas launch moves to March 3."] },
  { heading: "Revenue", lines: ["Team plan seats: 1,240 (up from 980).", "Enterprise contracts signed: 4.", "Churn stayed below 2 percent per month."] },
  { heading: "Risks", lines: ["Payment provider certification may slip into launch week.", "Harbor exports above 2 GB time out on the old cluster.", "Mitigation: book a pre-review slot and split exports per month."] },
  { heading: "Next quarter", lines: ["Launch Atlas with three pricing tiers.", "Finish the Harbor cut-over on January 20.", "Complete twelve Orchard research interviews."] },
];

const ONBOARDING: DocxBlock[] = [
  { style: "Title", text: "Onboarding guide" },
  { text: "Welcome to Northwind Studio. This guide covers your first week." },
  { style: "Heading1", text: "Your first day" },
  { text: "Sign in to qUELVo Zintu, open the Files view and read the Welcome note." },
  { style: "Heading1", text: "Tools we use" },
  { text: "The vault keeps every note, plan and report as Markdown files. Meetings are captured with live transcripts." },
  { style: "Heading2", text: "Expenses" },
  { text: "Submit expenses by the 5th of each month; the budget sheet lives in data/budget-2026.csv." },
];

const FORECAST: SheetSpec[] = [
  { name: "Forecast", rows: [["Month", "Team seats", "Enterprise", "Revenue (EUR)"], ["2027-01", 1300, 4, 61200], ["2027-02", 1380, 5, 68900], ["2027-03", 1520, 6, 79400]] },
  {
    name: "Assumptions",
    rows: [["Assumption", "Value"], ["Team price per seat", 12], ["Monthly churn", 0.018], ["Price review", new Date(Date.UTC(2027, 2, 3))]],
    formats: { B3: "0.0%" },
  },
];

export const HANDBOOK: PdfChapter[] = [
  {
    title: "Getting started",
    sections: [
      { title: "Your first week", paragraphs: ["Welcome to Northwind Studio. Your first week is about meeting the teams and reading the vault.", "Book a coffee with each project lead: Atlas, Harbor and Orchard."] },
      { title: "Accounts and access", paragraphs: ["Sign in to qUELVo Zintu with your studio account.", "Ask the operations team for access to the reporting replica if you work on Harbor."] },
    ],
  },
  {
    title: "Working in the vault",
    sections: [
      { title: "Notes and links", paragraphs: ["Notes are Markdown files. Link notes with double brackets and tag them with a hash sign.", "Meeting notes live under notes/meetings and are named by date."] },
      { title: "Files and documents", paragraphs: ["PDFs, Word files, spreadsheets and slides open in the document viewer beside any view.", "Presentations are converted to PDF before they are shown."] },
      { title: "Search", paragraphs: ["Ask questions in plain language; answers cite the files they come from.", "The citation opens the document at the cited page with the passage marked."] },
    ],
  },
  {
    title: "Projects",
    sections: [
      { title: "Atlas", paragraphs: ["Atlas launches on March 3 with three pricing tiers.", "Payment provider certification is the main launch risk."] },
      { title: "Harbor", paragraphs: ["Harbor moves exports to the new cluster on January 20.", "Exports above 2 GB are split per month."] },
      { title: "Orchard", paragraphs: ["Orchard runs twelve research interviews this quarter.", "Interview notes are kept under notes/research."] },
    ],
  },
];

const PITCH: Slide[] = [
  { title: "Atlas launch", bullets: ["Three pricing tiers", "Launch on March 3"] },
  { title: "Why now", bullets: ["Teams lose decisions in chat threads", "Search across every document in the vault"] },
  { title: "Plan", bullets: ["Payment certification in February", "Press kit and landing page by launch"] },
];

/** A simple architecture diagram: three boxes joined by a line on a light background. */
function diagramPixels(width: number, height: number): Uint8Array {
  const px = new Uint8Array(width * height * 3);
  const set = (x: number, y: number, [r, g, b]: [number, number, number]) => {
    const i = (y * width + x) * 3;
    px[i] = r; px[i + 1] = g; px[i + 2] = b;
  };
  for (let y = 0; y < height; y++) for (let x = 0; x < width; x++) set(x, y, [244, 246, 250]);
  const boxes: Array<[number, [number, number, number]]> = [[20, [0, 163, 180]], [130, [245, 158, 11]], [240, [99, 102, 241]]];
  for (let x = 60; x < 280; x++) for (let y = height / 2 - 2; y < height / 2 + 2; y++) set(x, y, [120, 130, 150]);
  for (const [left, colour] of boxes) {
    for (let y = 40; y < height - 40; y++) for (let x = left; x < left + 80; x++) set(x, y, colour);
  }
  return px;
}

/** A soft gradient "photo" with a sun, so the JPEG has detail to compress. */
function photoPixels(width: number, height: number): Uint8Array {
  const px = new Uint8Array(width * height * 3);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 3;
      const sky = y < height * 0.6;
      const d = Math.hypot(x - width * 0.7, y - height * 0.3);
      if (d < 22) {
        px[i] = 255; px[i + 1] = 214; px[i + 2] = 102;
      } else if (sky) {
        px[i] = 90 + (y * 80) / height; px[i + 1] = 150 + (y * 60) / height; px[i + 2] = 230;
      } else {
        px[i] = 40 + ((x * 7) % 30); px[i + 1] = 120 + ((x + y) % 40); px[i + 2] = 60;
      }
    }
  }
  return px;
}

function write(root: string, path: string, bytes: Buffer): void {
  const full = join(root, path);
  mkdirSync(dirname(full), { recursive: true });
  writeFileSync(full, bytes);
}

export async function generateSampleBinaries(root: string, today = new Date()): Promise<void> {
  const extracted: ExtractedText = {};

  write(root, "docs/quarterly-review.pdf", buildPdf("Quarterly review", REVIEW_PAGES));
  extracted["docs/quarterly-review.pdf"] = { pages: REVIEW_PAGES.map((p) => [p.heading, ...p.lines].join("\n")) };

  write(root, "docs/field-handbook.pdf", await buildOutlinedPdf("Field handbook", HANDBOOK));
  extracted["docs/field-handbook.pdf"] = {
    pages: HANDBOOK.flatMap((c) => c.sections.map((s, i) => [...(i === 0 ? [c.title] : []), s.title, ...s.paragraphs].join("\n"))),
  };

  write(root, "docs/onboarding.docx", await buildDocx(ONBOARDING));
  extracted["docs/onboarding.docx"] = { pages: [ONBOARDING.map((b) => b.text).join("\n")] };

  write(root, "data/forecast.xlsx", buildXlsx(FORECAST));
  extracted["data/forecast.xlsx"] = {
    pages: [FORECAST.map((s) => [s.name, ...s.rows.map((r) => r.map((v) => (v instanceof Date ? v.toISOString().slice(0, 10) : String(v))).join("\t"))].join("\n")).join("\n\n")],
  };

  write(root, "docs/atlas-pitch.pptx", await buildPptx(PITCH));
  extracted["docs/atlas-pitch.pptx"] = { pages: [PITCH.map((s) => [s.title, ...s.bullets].join("\n")).join("\n\n")] };

  write(root, "images/harbor-diagram.png", encodePng(340, 160, diagramPixels(340, 160)));
  write(root, "images/Café sketch.png", encodePng(120, 80, photoPixels(120, 80)));
  write(root, "images/team-offsite.jpg", encodeJpeg(240, 160, photoPixels(240, 160)));

  writeFileSync(join(root, EXTRACTED_TEXT_FILE), JSON.stringify(extracted, null, 1));

  // Today's planner page, so the Plan view opens on a day with something in it.
  const date = today.toISOString().slice(0, 10);
  const planner = join(root, "planner", `${date}.md`);
  if (!existsSync(planner)) {
    write(root, `planner/${date}.md`, Buffer.from(`# Plan — ${date}\n\n- [ ] 09:30 Atlas stand-up\n- [ ] Book the payment provider pre-review\n- [x] Check Harbor export logs\n`));
  }
}
