import type { Citation } from "./chatTypes";

function optionalNumber(value: unknown): number | undefined {
  return typeof value === "number" && Number.isFinite(value) ? value : undefined;
}

function optionalText(value: unknown): string | undefined {
  return typeof value === "string" ? value : undefined;
}

/**
 * The usable citations of a citations event, deduplicated: entries without a path (or not
 * objects at all) are dropped, and entries with the same path, range and page count once.
 */
export function dedupeCitations(list: readonly unknown[]): Citation[] {
  const seen = new Set<string>();
  const out: Citation[] = [];
  for (const raw of list) {
    if (typeof raw !== "object" || raw === null) continue;
    const entry = raw as Record<string, unknown>;
    if (typeof entry.path !== "string" || entry.path === "") continue;
    const citation: Citation = {
      path: entry.path,
      char_start: optionalNumber(entry.char_start),
      char_end: optionalNumber(entry.char_end),
      page: optionalNumber(entry.page),
      excerpt: optionalText(entry.excerpt),
      title: optionalText(entry.title),
    };
    const key = JSON.stringify([citation.path, citation.char_start ?? null, citation.char_end ?? null, citation.page ?? null]);
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(citation);
  }
  return out;
}

/** Last path segment without a final extension of letters or digits. */
export function fileTitle(path: string): string {
  const slash = path.lastIndexOf("/");
  const last = path.slice(slash + 1);
  const segment = last === "" ? path : last;
  return segment.replace(/\.[A-Za-z0-9]+$/, "");
}

/** Everything before the last "/", or empty when there is none or it is the first character. */
export function fileFolder(path: string): string {
  const slash = path.lastIndexOf("/");
  return slash <= 0 ? "" : path.slice(0, slash);
}

/** An excerpt for a hover card: white space collapsed and at most 220 characters. */
export function shortenExcerpt(excerpt: string): string {
  const flat = excerpt.replace(/\s+/g, " ").trim();
  return flat.length > 220 ? flat.slice(0, 219) + "…" : flat;
}

export function followUpsFor(citations: readonly Citation[]): string[] {
  const out: string[] = [];
  if (citations.length > 0) {
    out.push("Go deeper on " + fileTitle(citations[0]!.path));
    if (citations.length > 1) out.push("Compare the sources you found");
  }
  out.push("Explain that more simply", "What should I do next?");
  return out.slice(0, 4);
}
