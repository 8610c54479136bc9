/** The middle pane of Notes: the notes of a folder or a tag, with a filter, a sort and j/k keys. */
import { useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { Icon } from "../../shell/icons";
import { ContextMenu, isMenuKey, menuPointFor, type ContextMenuItem } from "../../shell/kit/ContextMenu";
import { isTypingTarget } from "../../shell/kit/keys";
import { viewKeysAllowed } from "../../shell/viewCover";
import { useFocusAfterRemoval } from "../../shell/kit/focusAfterRemoval";
import { SearchBox } from "../../shell/kit/SearchBox";
import { formatFileSize } from "../../shell/kit/text";
import { isCreatedFile } from "../../documents/createdFiles";
import { useFolderListing } from "../../documents/useFolderListing";
import type { VaultNode } from "../../documents/vaultTree";
import { notesIndex, notesWithTag } from "./notesIndex";
import { isNoteFile } from "./wikiLinks";

export type NoteSelection = { kind: "folder"; prefix: string } | { kind: "tag"; tag: string };

export type NoteSort = "name" | "size";

export interface NoteListProps {
  selection: NoteSelection;
  openPath: string;
  reload: number;
  onOpen: (path: string) => void;
  onNew: () => void;
  /** Resolves true once the note is deleted. */
  onDelete: (path: string) => Promise<boolean>;
}

interface ShownNote {
  path: string;
  name: string;
  size?: number;
}

/** The notes shown for a folder listing or a tag, filtered and sorted. */
export function shownNotes(source: readonly ShownNote[], filter: string, sort: NoteSort): ShownNote[] {
  const q = filter.trim().toLowerCase();
  const kept = q ? source.filter((n) => n.name.toLowerCase().includes(q)) : source.slice();
  return kept.sort(sort === "size" ? (a, b) => (b.size ?? 0) - (a.size ?? 0) : (a, b) => a.name.localeCompare(b.name));
}

/** Direct children of a folder that are notes. */
export function notesOfFolder(nodes: readonly VaultNode[]): ShownNote[] {
  return nodes
    .filter((n) => !n.is_dir && isNoteFile(n.name))
    .map((n) => ({ path: n.path.replace(/^\/+|\/+$/g, ""), name: n.name, size: n.size }));
}

/** The note a j/k press opens: one step from the open note, or the first when none of the shown is open. */
export function stepNote(shown: readonly { path: string }[], openPath: string, step: 1 | -1): string | null {
  if (shown.length === 0) return null;
  const at = shown.findIndex((n) => n.path === openPath);
  if (at < 0) return shown[0].path;
  return shown[Math.min(shown.length - 1, Math.max(0, at + step))].path;
}

const stripMd = (name: string) => name.replace(/\.md$/i, "");

export function NoteList({ selection, openPath, reload, onOpen, onNew, onDelete }: NoteListProps) {
  const listRef = useRef<HTMLDivElement>(null);
  const [filter, setFilter] = useState("");
  const [sort, setSort] = useState<NoteSort>("name");
  const [menu, setMenu] = useState<{ x: number; y: number; path: string } | null>(null);
  // The j/k keys walk what is shown: a folder read again keeps its notes on screen meanwhile.
  const listing = useFolderListing(selection.kind === "folder" ? selection.prefix : null, reload, { keepWhileReading: true });
  const index = notesIndex.value;

  const source: ShownNote[] = useMemo(() => {
    if (selection.kind === "tag") return notesWithTag(index, selection.tag).map((e) => ({ path: e.path, name: `${e.name}.md` }));
    return listing.state === "ready" ? notesOfFolder(listing.value) : [];
  }, [selection, listing, index]);
  const shown = useMemo(() => shownNotes(source, filter, sort), [source, filter, sort]);

  // A deleted note's neighbour takes the focus, else the list's own controls.
  const removal = useFocusAfterRemoval(
    shown.map((note) => note.path),
    (path) => {
      const list = listRef.current;
      if (!list) return null;
      const item = path === null ? null : [...list.querySelectorAll<HTMLElement>(".nt3-item")].find((el) => el.dataset.path === path);
      return (
        item?.querySelector<HTMLElement>(".nt3-item__open") ??
        list.querySelector<HTMLElement>(".w3-empty button") ??
        list.parentElement?.querySelector<HTMLElement>(".nt3-listhead input")
      );
    },
  );
  const deleteNote = (path: string) => {
    removal.expect([path]);
    void onDelete(path).then((deleted) => {
      if (!deleted) removal.cancel();
    });
  };

  // Keys read the latest list through a ref: presses can come faster than renders.
  const latest = useRef({ shown, openPath, onOpen });
  latest.current = { shown, openPath, onOpen };
  // Listening from the first paint: a key pressed as soon as the list shows is not lost.
  useLayoutEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.metaKey || event.ctrlKey || event.altKey || isTypingTarget(event.target) || !viewKeysAllowed()) return;
      const key = event.key.toLowerCase();
      if (key !== "j" && key !== "k") return;
      const now = latest.current;
      const next = stepNote(now.shown, now.openPath, key === "j" ? 1 : -1);
      if (next === null || next === now.openPath) return;
      now.openPath = next;
      now.onOpen(next);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const menuItems = (path: string): ContextMenuItem[] => [
    { label: "Open", icon: "file", run: () => { setMenu(null); onOpen(path); } },
    {
      label: "Copy path",
      icon: "clipboard",
      run: () => {
        setMenu(null);
        void navigator.clipboard?.writeText(path).catch(() => {});
      },
    },
    { label: "Delete", icon: "trash", danger: true, run: () => { setMenu(null); deleteNote(path); } },
  ];

  let body;
  if (selection.kind === "folder" && listing.state === "loading") {
    body = (
      <div class="nt3-skel" aria-busy="true">
        {[0, 1, 2, 3, 4].map((i) => <div key={i} class="w3-skel w3-skel-row" />)}
      </div>
    );
  } else if (selection.kind === "folder" && listing.state === "failed") {
    body = (
      <div class="w3-empty w3-empty--sm">
        <span class="w3-empty-ico"><Icon name="alert" size={30} glow={false} /></span>
        <p>Couldn't reach the vault.</p>
      </div>
    );
  } else if (shown.length === 0) {
    const text = filter.trim() ? "No notes match your filter." : selection.kind === "tag" ? "No notes carry this tag." : "This folder has no notes yet.";
    body = (
      <div class="w3-empty w3-empty--sm">
        <span class="w3-empty-ico"><Icon name="file" size={30} glow={false} /></span>
        <p>{text}</p>
        {selection.kind === "folder" && !filter.trim() && (
          <button type="button" class="w3-btn w3-btn--sm w3-btn--primary" onClick={onNew}>
            <Icon name="plus" size={13} glow={false} /> New note
          </button>
        )}
      </div>
    );
  } else {
    body = (
      <div class="nt3-items" role="list">
        {shown.map((note) => (
          <div
            key={note.path}
            role="listitem"
            class={note.path === openPath ? "nt3-item is-sel" : "nt3-item"}
            data-path={note.path}
            onContextMenu={(e) => {
              e.preventDefault();
              setMenu({ x: e.clientX, y: e.clientY, path: note.path });
            }}
            onKeyDown={(e) => {
              if (!isMenuKey(e)) return;
              e.preventDefault();
              setMenu({ ...menuPointFor(e.currentTarget), path: note.path });
            }}
          >
            <button type="button" class="nt3-item__open" onClick={() => onOpen(note.path)}>
              <span class="nt3-item__row">
                <Icon name="file" size={14} glow={false} />
                <span class="nt3-item__name" title={stripMd(note.name)}>{stripMd(note.name)}</span>
                {isCreatedFile(note.path) && <span class="w3-newdot" title="Recently created" />}
              </span>
              {note.size !== undefined && <span class="nt3-item__size">{formatFileSize(note.size)}</span>}
            </button>
            <button type="button" class="w3-iconbtn w3-iconbtn--danger nt3-item__del" title="Delete" aria-label="Delete" onClick={() => deleteNote(note.path)}>
              <Icon name="trash" size={14} glow={false} />
            </button>
          </div>
        ))}
      </div>
    );
  }

  return (
    <>
      <div class="w3-panehead nt3-listhead">
        <SearchBox value={filter} onInput={setFilter} placeholder="Filter notes…" label="Filter notes" />
        <div class="w3-seg" role="group" aria-label="Sort notes">
          <button type="button" class={sort === "name" ? "is-on" : undefined} onClick={() => setSort("name")}>A–Z</button>
          <button type="button" class={sort === "size" ? "is-on" : undefined} onClick={() => setSort("size")}>Size</button>
        </div>
      </div>
      <div ref={listRef} class="w3-scroll nt3-list">
        {body}
      </div>
      {menu && <ContextMenu x={menu.x} y={menu.y} items={menuItems(menu.path)} onClose={() => setMenu(null)} />}
    </>
  );
}
