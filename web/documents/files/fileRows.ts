/**
 * The rows of the Files table: which nodes are shown (search results, files created this
 * session, or the folder listing) and in what order (folders first, then by the sort column).
 */
import type { VaultNode } from "../vaultTree";
import { fileBaseName, fileTypeLabel } from "./fileKinds";

export type SortColumn = "name" | "type" | "modified" | "size";

export interface SortOrder {
  column: SortColumn;
  /** 1 ascending, −1 descending. */
  dir: 1 | -1;
}

export const InitialSort: SortOrder = { column: "name", dir: 1 };

/** A click on a column header: that column ascending, or the other direction when it already sorts by it. */
export function nextSort(sort: SortOrder, column: SortColumn): SortOrder {
  return sort.column === column ? { column, dir: sort.dir === 1 ? -1 : 1 } : { column, dir: 1 };
}

const collator = new Intl.Collator();

function compareBy(column: SortColumn, a: VaultNode, b: VaultNode): number {
  switch (column) {
    case "size":
      return (a.size ?? 0) - (b.size ?? 0);
    case "type":
      return collator.compare(fileTypeLabel(a), fileTypeLabel(b));
    case "modified":
      return 0;
    default:
      return collator.compare(a.name, b.name);
  }
}

/** Folders first whatever the direction; then the column, then the name, both in the direction. */
export function sortRows(rows: readonly VaultNode[], sort: SortOrder): VaultNode[] {
  return rows.slice().sort((a, b) => {
    if (a.is_dir !== b.is_dir) return a.is_dir ? -1 : 1;
    return sort.dir * (compareBy(sort.column, a, b) || collator.compare(a.name, b.name));
  });
}

/** Files created from this browser, as file rows without a size. */
export function recentRows(createdPaths: readonly string[]): VaultNode[] {
  return createdPaths.filter((p) => !p.endsWith("/")).map((path) => ({ path, name: fileBaseName(path), is_dir: false }));
}

/**
 * The id of a path's row, stable while the row is shown: the list names its selected row
 * through it (`aria-activedescendant`). Every path gives its own id, free of blanks.
 */
export function fileRowId(path: string): string {
  return `fl3-row-${encodeURIComponent(path)}`;
}
