/** The left pane of Notes: the folder tree under "notes" and the tag list of the index. */
import { useEffect, useRef, useState } from "preact/hooks";
import { Icon } from "../../shell/icons";
import { TreeItem } from "../../shell/kit/TreeItem";
import { listVaultFolder } from "../../documents/vaultTree";
import { NOTES_ROOT, notesIndex, notesIndexing, tagCounts } from "./notesIndex";
import type { NoteSelection } from "./NoteList";

interface FolderNodeProps {
  path: string;
  label?: string;
  depth: number;
  initiallyOpen?: boolean;
  selection: NoteSelection;
  onSelect: (prefix: string) => void;
}

const collator = new Intl.Collator();

/** One folder of the tree; its subfolders are listed the first time it is opened, and never again. */
export function FolderNode({ path, label, depth, initiallyOpen = false, selection, onSelect }: FolderNodeProps) {
  const [open, setOpen] = useState(initiallyOpen);
  const [children, setChildren] = useState<string[] | null>(null);
  const mounted = useRef(true);
  useEffect(() => () => {
    mounted.current = false;
  }, []);

  useEffect(() => {
    if (!open || children !== null) return;
    setChildren([]);
    void listVaultFolder(path).then((nodes) => {
      if (!mounted.current) return;
      const folders = nodes.filter((n) => n.is_dir).map((n) => n.path.replace(/^\/+|\/+$/g, ""));
      setChildren(folders.sort((a, b) => collator.compare(a, b)));
    });
  }, [open]);

  const selected = selection.kind === "folder" && selection.prefix === path;
  const name = label || path.slice(path.lastIndexOf("/") + 1) || path;
  return (
    <>
      <TreeItem
        label={name}
        depth={depth}
        open={open}
        selected={selected}
        onSelect={() => {
          onSelect(path);
          setOpen(true);
        }}
        onToggle={setOpen}
      />
      {open &&
        (children ?? []).map((child) => (
          <FolderNode key={child} path={child} depth={depth + 1} selection={selection} onSelect={onSelect} />
        ))}
    </>
  );
}

export interface NotesFolderPaneProps {
  selection: NoteSelection;
  onSelect: (selection: NoteSelection) => void;
  onNew: () => void;
}

export function NotesFolderPane({ selection, onSelect, onNew }: NotesFolderPaneProps) {
  const tags = tagCounts(notesIndex.value);
  return (
    <>
      <div class="w3-panehead">
        <h2>Notes</h2>
        <span class="w3-spacer" />
        <button type="button" class="w3-iconbtn" title="New note" aria-label="New note" onClick={onNew}>
          <Icon name="plus" size={16} glow={false} />
        </button>
      </div>
      <div class="w3-scroll">
        <div class="w3-tree">
          <div class="w3-tree__items" role="tree" aria-label="Note folders">
            <FolderNode
              path={NOTES_ROOT}
              label="All notes"
              depth={0}
              initiallyOpen
              selection={selection}
              onSelect={(prefix) => onSelect({ kind: "folder", prefix })}
            />
          </div>
          {tags.length > 0 && (
            <div class="w3-tree__items" role="group" aria-label="Tags">
              <div class="w3-sectionlabel">
                Tags {notesIndexing.value && <span class="w3-spin" role="img" aria-label="Indexing" />}
              </div>
              {tags.map(({ tag, count }) => (
                <button
                  type="button"
                  key={tag}
                  class={selection.kind === "tag" && selection.tag === tag ? "w3-node is-sel" : "w3-node"}
                  onClick={() => onSelect({ kind: "tag", tag })}
                >
                  <span class="w3-node-ico"><Icon name="target" size={14} glow={false} /></span>
                  <span class="w3-node-name">#{tag}</span>
                  <span class="w3-node-count">{count}</span>
                </button>
              ))}
            </div>
          )}
        </div>
      </div>
    </>
  );
}
