/**
 * The page-wide notes index: for up to 250 notes, each note's name, outgoing wiki links and
 * tags, built once per page load and kept current by saves. Readers get the tag list, the
 * notes of a tag, backlinks and link resolution.
 *
 * The build publishes into the current store rather than replacing it, and an entry a save
 * wrote while the build ran is never overwritten by the build's older reading.
 */
import { signal } from "@preact/signals";
import type { VaultNode } from "../../documents/vaultTree";
import { extractTags, extractWikiLinks, isNoteFile, noteName } from "./wikiLinks";

export interface NoteIndexEntry {
  path: string;
  name: string;
  outgoing: string[];
  tags: string[];
}

export const NOTES_ROOT = "notes";
export const MAX_INDEXED_NOTES = 250;
export const INDEX_READERS = 6;

export const notesIndex = signal<ReadonlyMap<string, NoteIndexEntry>>(new Map());
export const notesIndexing = signal(false);

let buildStarted = false;
/** Paths a save has written since the build started. */
const savedPaths = new Set<string>();

export function indexEntry(path: string, text: string): NoteIndexEntry {
  return { path, name: noteName(path), outgoing: extractWikiLinks(text), tags: extractTags(text) };
}

export function updateNoteInIndex(path: string, text: string): void {
  savedPaths.add(path);
  const next = new Map(notesIndex.value);
  next.set(path, indexEntry(path, text));
  notesIndex.value = next;
}

export interface IndexDeps {
  listFolder: (prefix: string) => Promise<VaultNode[]>;
  /** A failed read counts as an empty text. */
  readText: (path: string) => Promise<string>;
}

/** Note paths breadth-first from "notes", at most `limit`, in the server's order. */
export async function collectNotePaths(listFolder: IndexDeps["listFolder"], limit = MAX_INDEXED_NOTES): Promise<string[]> {
  const found: string[] = [];
  const queue = [NOTES_ROOT];
  while (queue.length > 0 && found.length < limit) {
    const folder = queue.shift()!;
    for (const node of await listFolder(folder)) {
      if (node.is_dir) queue.push(trimPath(node.path));
      else if (isNoteFile(node.name)) {
        found.push(trimPath(node.path));
        if (found.length >= limit) break;
      }
    }
  }
  return found;
}

function trimPath(path: string): string {
  return path.replace(/^\/+|\/+$/g, "");
}

function publish(own: Map<string, NoteIndexEntry>): void {
  const next = new Map(notesIndex.value);
  for (const [path, entry] of own) {
    if (!savedPaths.has(path) || !next.has(path)) next.set(path, entry);
  }
  notesIndex.value = next;
}

/** Builds the index once per page; later calls return at once. */
export async function buildNotesIndex(deps: IndexDeps): Promise<void> {
  if (buildStarted) return;
  buildStarted = true;
  notesIndexing.value = true;
  try {
    const paths = await collectNotePaths(deps.listFolder);
    const own = new Map<string, NoteIndexEntry>(paths.map((path) => [path, indexEntry(path, "")]));
    publish(own);
    let cursor = 0;
    const worker = async () => {
      while (cursor < paths.length) {
        const path = paths[cursor++];
        const text = await deps.readText(path).catch(() => "");
        own.set(path, indexEntry(path, text));
        publish(own);
      }
    };
    await Promise.all(Array.from({ length: Math.min(INDEX_READERS, paths.length) }, worker));
    publish(own);
  } finally {
    notesIndexing.value = false;
  }
}

/** For tests: forget that the build ran and empty the store. */
export function resetNotesIndex(): void {
  buildStarted = false;
  savedPaths.clear();
  notesIndex.value = new Map();
  notesIndexing.value = false;
}

const byName = (a: NoteIndexEntry, b: NoteIndexEntry) => a.name.localeCompare(b.name);

export function tagCounts(index: ReadonlyMap<string, NoteIndexEntry>): { tag: string; count: number }[] {
  const counts = new Map<string, number>();
  for (const entry of index.values()) for (const tag of entry.tags) counts.set(tag, (counts.get(tag) ?? 0) + 1);
  return [...counts]
    .map(([tag, count]) => ({ tag, count }))
    .sort((a, b) => b.count - a.count || a.tag.localeCompare(b.tag));
}

export function notesWithTag(index: ReadonlyMap<string, NoteIndexEntry>, tag: string): NoteIndexEntry[] {
  const wanted = tag.toLowerCase();
  return [...index.values()].filter((e) => e.tags.some((t) => t.toLowerCase() === wanted)).sort(byName);
}

export function backlinksOf(index: ReadonlyMap<string, NoteIndexEntry>, name: string, selfPath: string): NoteIndexEntry[] {
  const wanted = name.trim().toLowerCase();
  if (!wanted) return [];
  return [...index.values()].filter((e) => e.path !== selfPath && e.outgoing.includes(wanted)).sort(byName);
}

export function resolveNoteName(index: ReadonlyMap<string, NoteIndexEntry>, link: string): string | null {
  const wanted = link.trim().toLowerCase();
  for (const entry of index.values()) if (entry.name.toLowerCase() === wanted) return entry.path;
  return null;
}
