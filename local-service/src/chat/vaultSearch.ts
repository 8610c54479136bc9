// A plain word search over the vault, as the scripted assistant's "search_vault" tool.
import type { VaultStore } from "../vault/vaultStore";
import { isSearchableText } from "../vault/contentTypes";
import { baseName } from "../vault/vaultPath";

/** Extracted text of binary documents, written beside the vault by the sample generator. */
export const EXTRACTED_TEXT_FILE = ".quelvo-text.json";
export type ExtractedText = Record<string, { pages: string[] }>;

export interface SearchHit {
  path: string;
  title: string;
  score: number;
  excerpt: string;
  charStart: number;
  charEnd: number;
  page?: number;
}

interface Passage {
  text: string;
  start: number;
  page?: number;
}

const STOP_WORDS = new Set(
  ("the and for are but not you your with what which when where who how why does did was were this that these those " +
    "there their them they from into about have has had can could should would will shall may might must our ours " +
    "any all some more most other than then its it's let me tell show give find please also just very").split(" "),
);

export function queryWords(prompt: string): string[] {
  const words = prompt.toLowerCase().match(/[\p{L}\p{N}]+/gu) ?? [];
  return [...new Set(words.filter((w) => w.length >= 3 && !STOP_WORDS.has(w)))];
}

function countOf(haystack: string, word: string): number {
  let n = 0;
  for (let at = haystack.indexOf(word); at >= 0; at = haystack.indexOf(word, at + word.length)) n++;
  return n;
}

/** Lines of a text with their character offsets; PDF pages keep their page numbers. */
function passagesOf(pages: string[], paged: boolean): Passage[] {
  const out: Passage[] = [];
  let offset = 0;
  pages.forEach((page, index) => {
    let lineStart = 0;
    for (const line of page.split("\n")) {
      const trimmed = line.trim();
      if (trimmed) {
        const lead = line.indexOf(trimmed);
        out.push({ text: trimmed, start: offset + lineStart + lead, ...(paged ? { page: index + 1 } : {}) });
      }
      lineStart += line.length + 1;
    }
    offset += page.length + 2; // pages are joined by a blank line
  });
  return out;
}

function titleOf(path: string, text: string): string {
  const heading = /^#\s+(.+)$/m.exec(text);
  if (heading) return heading[1]!.trim();
  const name = baseName(path);
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
}

const MAX_EXCERPT = 240;

export function searchVault(vault: VaultStore, prompt: string, opts: { limit?: number; project?: string } = {}): SearchHit[] {
  const words = queryWords(prompt);
  if (words.length === 0) return [];
  let extracted: ExtractedText = {};
  const sidecar = vault.read(EXTRACTED_TEXT_FILE);
  if (sidecar.ok) {
    try {
      extracted = JSON.parse(sidecar.value.toString("utf8")) as ExtractedText;
    } catch {
      extracted = {};
    }
  }
  const hits: SearchHit[] = [];
  for (const path of vault.allFiles()) {
    let pages: string[];
    const paged = extracted[path] !== undefined && path.toLowerCase().endsWith(".pdf");
    if (extracted[path]) pages = extracted[path]!.pages;
    else if (isSearchableText(path)) {
      const bytes = vault.read(path);
      if (!bytes.ok) continue;
      pages = [bytes.value.toString("utf8")];
    } else continue;
    const text = pages.join("\n\n");
    const lower = text.toLowerCase();
    const title = titleOf(path, text);
    let score = 0;
    for (const w of words) score += countOf(lower, w) + 3 * countOf(title.toLowerCase(), w) + 2 * countOf(path.toLowerCase(), w);
    if (score === 0) continue;
    if (opts.project && path.toLowerCase().includes(opts.project.toLowerCase())) score *= 2;
    let best: Passage | null = null;
    let bestHits = 0;
    for (const passage of passagesOf(pages, paged)) {
      const l = passage.text.toLowerCase();
      const n = words.filter((w) => l.includes(w)).length;
      // Prefer body text over a heading that matches equally well.
      if (n > bestHits || (n === bestHits && n > 0 && best?.text.startsWith("#") && !passage.text.startsWith("#"))) {
        best = passage;
        bestHits = n;
      }
    }
    const chosen = best ?? { text: text.trim().split("\n")[0] ?? "", start: 0 };
    // The excerpt is a verbatim slice, so a viewer can find it in the document.
    const excerpt = chosen.text.slice(0, MAX_EXCERPT);
    hits.push({
      path,
      title,
      score,
      excerpt,
      charStart: chosen.start,
      charEnd: chosen.start + excerpt.length,
      ...(chosen.page !== undefined ? { page: chosen.page } : {}),
    });
  }
  hits.sort((a, b) => b.score - a.score || a.path.localeCompare(b.path));
  return hits.slice(0, opts.limit ?? 3);
}
