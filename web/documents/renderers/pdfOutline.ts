/** The outline of a PDF as viewer entries, with each item's destination resolved to a page. */
import type { OutlineEntry } from "../viewerTypes";

export interface PdfOutlineItem {
  title: string;
  dest: string | unknown[] | null;
  items: PdfOutlineItem[];
}

/** What outline building needs from the library's document. */
export interface PdfDestinations {
  getDestination(id: string): Promise<unknown[] | null>;
  getPageIndex(ref: { num: number; gen: number }): Promise<number>;
}

export async function destinationPage(doc: PdfDestinations, dest: PdfOutlineItem["dest"]): Promise<number | undefined> {
  try {
    if (!dest) return undefined;
    const explicit = typeof dest === "string" ? await doc.getDestination(dest) : dest;
    if (!Array.isArray(explicit)) return undefined;
    const ref = explicit[0];
    if (typeof ref === "number" && Number.isInteger(ref) && ref >= 0) return ref + 1;
    if (typeof ref !== "object" || ref === null) return undefined;
    return (await doc.getPageIndex(ref as { num: number; gen: number })) + 1;
  } catch {
    return undefined;
  }
}

function outlineId(position: number, level: number, random: () => number): string {
  return `pdf-out-${position}-${level}-${random().toString(36).slice(2, 7)}`;
}

export interface OutlineBuildOptions {
  random?: () => number;
  /** Destinations asked for at once. */
  batchSize?: number;
  /** Awaited before each batch: other work for the document may go first. */
  beforeBatch?: () => Promise<void>;
}

/**
 * Appends entries for `items` to `list`, in order. The entries are made at once and their pages
 * are asked for in batches (a long outline would otherwise cost one round trip to the PDF
 * worker per entry, one after another); an unresolvable destination leaves its entry without a
 * page.
 */
export async function buildPdfOutline(
  doc: PdfDestinations,
  items: readonly PdfOutlineItem[],
  level: number,
  list: OutlineEntry[],
  { random = Math.random, batchSize = 32, beforeBatch }: OutlineBuildOptions = {},
): Promise<void> {
  const lookups: Array<() => Promise<void>> = [];
  const add = (from: readonly PdfOutlineItem[], depth: number, into: OutlineEntry[]) => {
    for (let i = 0; i < from.length; i++) {
      const item = from[i]!;
      const entry: OutlineEntry = { id: outlineId(i, depth, random), title: item.title || "Untitled", level: depth };
      into.push(entry);
      lookups.push(() =>
        destinationPage(doc, item.dest).then((page) => {
          if (page !== undefined) entry.page = page;
        }),
      );
      if (item.items && item.items.length > 0) {
        entry.children = [];
        add(item.items, depth + 1, entry.children);
      }
    }
  };
  add(items, level, list);
  const size = Math.max(1, Math.floor(batchSize));
  for (let start = 0; start < lookups.length; start += size) {
    await beforeBatch?.();
    await Promise.all(lookups.slice(start, start + size).map((lookup) => lookup()));
  }
}
