/**
 * The folder tree as flat rows: each loaded folder's child folders below it while it is
 * open, indented by depth. Children are loaded once, when a folder is first opened.
 */

export interface TreeRow {
  path: string;
  label: string;
  depth: number;
  open: boolean;
}

export interface TreeState {
  /** Child folder paths per folder, once loaded. */
  children: ReadonlyMap<string, readonly string[]>;
  open: ReadonlySet<string>;
}

function lastSegment(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1) || path;
}

/** Rows of the tree under `root` (shown with `rootLabel`), depth first, in each folder's child order. */
export function flattenTree(root: string, rootLabel: string, state: TreeState, maxDepth = 64): TreeRow[] {
  const rows: TreeRow[] = [];
  const visit = (path: string, label: string, depth: number) => {
    const open = state.open.has(path);
    rows.push({ path, label, depth, open });
    if (!open || depth >= maxDepth) return;
    for (const child of state.children.get(path) ?? []) visit(child, lastSegment(child), depth + 1);
  };
  visit(root, rootLabel, 0);
  return rows;
}
