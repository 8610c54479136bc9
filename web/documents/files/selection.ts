import { neighbourAfterRemoval } from "../../shell/kit/focusAfterRemoval";

/**
 * Row selection of the Files table as pure transitions: a click (plain, with Ctrl/Meta, or
 * with Shift from the anchor), a right-click, and moving with the keyboard.
 */

export interface FileSelection {
  /** Selected paths in the order they were selected. */
  paths: readonly string[];
  anchor: string | null;
}

export const NoSelection: FileSelection = { paths: [], anchor: null };

export function selectOnly(path: string): FileSelection {
  return { paths: [path], anchor: path };
}

export interface ClickModifiers {
  shift: boolean;
  toggle: boolean;
}

/** The selection after a click on the row at `index` of `rows` (paths in shown order). */
export function clickSelection(sel: FileSelection, rows: readonly string[], index: number, mods: ClickModifiers): FileSelection {
  const path = rows[index];
  if (path === undefined) return sel;
  if (mods.shift && sel.anchor !== null) {
    const anchorIndex = rows.indexOf(sel.anchor);
    // An anchor that is no longer shown (another folder) starts the range at the clicked row.
    const from = anchorIndex < 0 ? index : Math.min(anchorIndex, index);
    const to = anchorIndex < 0 ? index : Math.max(anchorIndex, index);
    const added = new Set(sel.paths);
    const paths = [...sel.paths];
    for (const p of rows.slice(from, to + 1)) {
      if (!added.has(p)) {
        added.add(p);
        paths.push(p);
      }
    }
    return { paths, anchor: sel.anchor };
  }
  if (mods.toggle) {
    const paths = sel.paths.includes(path) ? sel.paths.filter((p) => p !== path) : [...sel.paths, path];
    return { paths, anchor: path };
  }
  return selectOnly(path);
}

/** A right-click keeps a selection that holds the row, else selects the row alone. */
export function contextSelection(sel: FileSelection, path: string): FileSelection {
  return sel.paths.includes(path) ? sel : selectOnly(path);
}

/** The row index a key move lands on: from the anchor by `step`, or the first row without one; clamped. */
export function movedIndex(rows: readonly string[], anchor: string | null, step: number): number {
  if (rows.length === 0) return -1;
  const at = anchor === null ? -1 : rows.indexOf(anchor);
  if (at < 0) return 0;
  return Math.min(rows.length - 1, Math.max(0, at + step));
}

/** Deleted paths leave the selection (and the anchor). */
export function withoutPaths(sel: FileSelection, removed: readonly string[]): FileSelection {
  const gone = new Set(removed);
  return { paths: sel.paths.filter((p) => !gone.has(p)), anchor: sel.anchor !== null && gone.has(sel.anchor) ? null : sel.anchor };
}

/**
 * The selection once `deleted` are gone from `rows` (paths in shown order): the paths left stay
 * selected; when none is left nothing is selected, and the row that took the deleted ones' place
 * (else the one before them) becomes the anchor, the active row the keys go on from.
 */
export function afterDeletion(sel: FileSelection, rows: readonly string[], deleted: readonly string[]): FileSelection {
  const left = withoutPaths(sel, deleted);
  if (left.paths.length > 0) return left;
  return { paths: [], anchor: neighbourAfterRemoval(rows, rows, deleted) };
}
