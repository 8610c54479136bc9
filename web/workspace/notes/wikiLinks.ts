/**
 * The note text formats: a note's name from its path, wiki-link targets ("[[Name]]",
 * "[[Name|alias]]", "[[Name#heading]]") and tags ("#tag" at the start or after white space
 * or "(").
 */

/** The last path segment without a final ".md" (any case). */
export function noteName(path: string): string {
  const slash = path.lastIndexOf("/");
  const base = slash < 0 ? path : path.slice(slash + 1);
  return base.replace(/\.md$/i, "");
}

const WIKI_LINK = /\[\[([^\]\n|#]+)(?:[|#][^\]\n]*)?\]\]/g;
const TAG = /(^|[\s(])#([\w-]+)/g;

function uniqueInOrder(values: Iterable<string>): string[] {
  return [...new Set(values)];
}

/** Lower-cased, trimmed link targets, unique, in order of first appearance. */
export function extractWikiLinks(text: string): string[] {
  const targets: string[] = [];
  for (const match of text.matchAll(WIKI_LINK)) {
    const target = match[1].trim().toLowerCase();
    if (target) targets.push(target);
  }
  return uniqueInOrder(targets);
}

/** Tags as written, unique, in order of first appearance. */
export function extractTags(text: string): string[] {
  return uniqueInOrder([...text.matchAll(TAG)].map((match) => match[2]));
}

/** True for a vault file that counts as a note: ".md", but not a meeting transcript. */
export function isNoteFile(name: string): boolean {
  const lower = name.toLowerCase();
  return lower.endsWith(".md") && !lower.endsWith("-transcript.md");
}
