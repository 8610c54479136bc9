/**
 * The Files view's folder tree: the vault root and, below every open folder, its child
 * folders, listed the first time the folder is opened and kept while the view is shown.
 */
import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import { TreeItem } from "../../shell/kit/TreeItem";
import { trimSlashes } from "../../shell/kit/text";
import { listVaultFolder } from "../vaultTree";
import { flattenTree, type TreeRow } from "./treeRows";

const collator = new Intl.Collator();

interface FolderTreeNodeProps {
  row: TreeRow;
  selected: boolean;
  onSelect: (path: string) => void;
  onToggle: (path: string) => void;
}

export function FolderTreeNode({ row, selected, onSelect, onToggle }: FolderTreeNodeProps) {
  return (
    <TreeItem
      label={row.label}
      depth={row.depth}
      open={row.open}
      selected={selected}
      data={{ "data-folder": row.path }}
      onSelect={() => onSelect(row.path)}
      onToggle={(open) => {
        if (open !== row.open) onToggle(row.path);
      }}
    />
  );
}

export interface FolderTreeProps {
  /** The folder shown as selected; a value that names no folder selects none. */
  selectedPrefix: string | null;
  onSelect: (path: string) => void;
}

export function FolderTree({ selectedPrefix, onSelect }: FolderTreeProps) {
  const [children, setChildren] = useState<ReadonlyMap<string, readonly string[]>>(new Map());
  const [open, setOpen] = useState<ReadonlySet<string>>(new Set([""]));
  const requested = useRef(new Set<string>());
  const mounted = useRef(true);
  useEffect(() => () => {
    mounted.current = false;
  }, []);

  useEffect(() => {
    for (const path of open) {
      if (requested.current.has(path)) continue;
      requested.current.add(path);
      void listVaultFolder(path).then((nodes) => {
        if (!mounted.current) return;
        const folders = nodes.filter((n) => n.is_dir).map((n) => trimSlashes(n.path));
        folders.sort((a, b) => collator.compare(fileName(a), fileName(b)));
        setChildren((old) => new Map(old).set(path, folders));
      });
    }
  }, [open]);

  const select = useCallback(
    (path: string) => {
      onSelect(path);
      setOpen((old) => (old.has(path) ? old : new Set(old).add(path)));
    },
    [onSelect],
  );
  const toggle = useCallback((path: string) => {
    setOpen((old) => {
      const next = new Set(old);
      if (!next.delete(path)) next.add(path);
      return next;
    });
  }, []);

  const rows = flattenTree("", "Vault", { children, open });
  const chosen = selectedPrefix === null ? null : trimSlashes(selectedPrefix);
  return (
    <>
      {rows.map((row) => (
        <FolderTreeNode key={row.path} row={row} selected={chosen === row.path} onSelect={select} onToggle={toggle} />
      ))}
    </>
  );
}

function fileName(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}
