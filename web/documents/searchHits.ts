/**
 * Find-in-document over rendered DOM, shared by every renderer: `searchHits` wraps each match
 * in a `mark.viewer-hit`, `activateHit` marks one as current, `clearHits` removes them all.
 * Matching is case-insensitive, never overlaps and never spans two text nodes.
 */
import type { OutlineEntry, SearchHit } from "./viewerTypes";

export interface SearchOptions {
  pageOf?: (node: Text) => number | undefined;
  sectionOf?: (node: Text) => string | undefined;
  /** Text inside an element matching this selector is left out (it is searched some other way). */
  exclude?: string;
}

const SNIPPET_CONTEXT = 32;
const skippedParents = new Set(["SCRIPT", "STYLE", "NOSCRIPT"]);

export function clearHits(root: Element): void {
  const marks = root.querySelectorAll("mark.viewer-hit");
  for (const mark of marks) mark.replaceWith(...mark.childNodes);
  if (marks.length > 0) root.normalize();
}

/** Offsets of every non-overlapping occurrence of `needle` in `haystack`, left to right. */
export function matchOffsets(haystack: string, needle: string): number[] {
  const offsets: number[] = [];
  if (needle === "") return offsets;
  for (let at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + needle.length)) offsets.push(at);
  return offsets;
}

export function snippetAround(text: string, at: number, length: number): string {
  const start = Math.max(0, at - SNIPPET_CONTEXT);
  const end = Math.min(text.length, at + length + SNIPPET_CONTEXT);
  const body = text.slice(start, end).replace(/\s+/g, " ").trim();
  return (start > 0 ? "…" : "") + body + (end < text.length ? "…" : "");
}

function candidateNodes(root: Element, needle: string, exclude?: string): Text[] {
  const doc = root.ownerDocument;
  const walker = doc.createTreeWalker(root, 4 /* NodeFilter.SHOW_TEXT */);
  const nodes: Text[] = [];
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const text = node as Text;
    const parent = text.parentElement;
    if (!parent || skippedParents.has(parent.tagName)) continue;
    const value = text.data;
    if (value.trim() === "" || !value.toLowerCase().includes(needle)) continue;
    if (exclude && parent.closest(exclude)) continue;
    nodes.push(text);
  }
  return nodes;
}

export function searchHits(root: Element, query: string, options: SearchOptions = {}): SearchHit[] {
  clearHits(root);
  const needle = query.trim().toLowerCase();
  if (needle === "") return [];
  const doc = root.ownerDocument;
  const hits: Array<{ hit: SearchHit; mark: Element }> = [];
  let running = 0;
  for (const node of candidateNodes(root, needle, options.exclude)) {
    const original = node.data;
    const offsets = matchOffsets(original.toLowerCase(), needle);
    const page = options.pageOf?.(node);
    const section = options.sectionOf?.(node);
    const nodeHits: Array<{ hit: SearchHit; mark: Element }> = [];
    for (let k = offsets.length - 1; k >= 0; k--) {
      const at = offsets[k]!;
      const mark = doc.createElement("mark");
      mark.className = "viewer-hit";
      const id = `hit-${page ?? 0}-${running + k}`;
      mark.setAttribute("data-hit-id", id);
      try {
        const range = doc.createRange();
        range.setStart(node, at);
        range.setEnd(node, at + needle.length);
        range.surroundContents(mark);
      } catch {
        continue;
      }
      const hit: SearchHit = { id, index: 0, snippet: snippetAround(original, at, needle.length) };
      if (page !== undefined) hit.page = page;
      if (section !== undefined) hit.section = section;
      nodeHits.unshift({ hit, mark });
    }
    hits.push(...nodeHits);
    running += offsets.length;
  }
  return hits.map(({ hit, mark }, index) => {
    hit.index = index;
    mark.setAttribute("data-hit-index", String(index));
    return hit;
  });
}

function cssString(text: string): string {
  return `"${text.replace(/["\\]/g, "\\$&")}"`;
}

export function activateHit(root: Element, hitId: string | null): void {
  for (const mark of root.querySelectorAll("mark.viewer-hit.is-active")) mark.classList.remove("is-active");
  if (!hitId) return;
  const mark = root.querySelector(`mark.viewer-hit[data-hit-id=${cssString(hitId)}]`);
  if (!mark) return;
  mark.classList.add("is-active");
  mark.scrollIntoView?.({ block: "center", behavior: "smooth" });
}

export function visibleText(element: HTMLElement): string {
  return (element.innerText || element.textContent || "").trim();
}

export function flattenOutline(entries: readonly OutlineEntry[]): OutlineEntry[] {
  const out: OutlineEntry[] = [];
  const walk = (list: readonly OutlineEntry[]) => {
    for (const entry of list) {
      out.push(entry);
      if (entry.children) walk(entry.children);
    }
  };
  walk(entries);
  return out;
}
