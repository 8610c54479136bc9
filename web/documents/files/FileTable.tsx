/**
 * The Files table: sortable headers and one row per shown node. Only the rows near the
 * viewport are in the DOM (spacer rows stand in for the rest), so a folder of thousands of
 * files costs the same to show as a small one.
 */
import type { RefObject } from "preact";
import { useLayoutEffect } from "preact/hooks";
import { Icon } from "../../shell/icons";
import { formatFileSize, trimSlashes } from "../../shell/kit/text";
import { useVisibleRange } from "../../shell/VirtualRows";
import { isCreatedFile } from "../createdFiles";
import type { VaultNode } from "../vaultTree";
import { fileKindIcon, fileTypeLabel } from "./fileKinds";
import { fileRowId, type SortColumn, type SortOrder } from "./fileRows";

/** Height of a body row in pixels; the stylesheet gives `.fl3-row` the same height. */
export const FILE_ROW_HEIGHT = 32;

interface SortHeaderProps {
  column: SortColumn;
  label: string;
  sort: SortOrder;
  onSort: (column: SortColumn) => void;
  alignRight?: boolean;
}

export function SortHeader({ column, label, sort, onSort, alignRight }: SortHeaderProps) {
  const active = sort.column === column;
  const icon = !active ? null : sort.dir === 1 ? (
    <Icon name="chevron-down" size={12} glow={false} />
  ) : (
    <span class="w3-node-caret is-open"><Icon name="chevron" size={12} glow={false} /></span>
  );
  return (
    <th class={alignRight ? "is-num" : undefined} aria-sort={active ? (sort.dir === 1 ? "ascending" : "descending") : "none"}>
      <button type="button" class="fl3-th-sort" onClick={() => onSort(column)}>
        {alignRight ? icon : null}
        {label}
        {alignRight ? null : icon}
      </button>
    </th>
  );
}

export interface FileTableProps {
  rows: readonly VaultNode[];
  scroller: RefObject<HTMLElement>;
  searchMode: boolean;
  selected: ReadonlySet<string>;
  /** The row the keys move (the selection's anchor); the scroller names it while it is drawn. */
  activePath: string | null;
  sort: SortOrder;
  onSort: (column: SortColumn) => void;
  onRowClick: (index: number, event: MouseEvent) => void;
  onRowOpen: (index: number) => void;
  onRowMenu: (index: number, event: MouseEvent) => void;
}

export function FileTable(props: FileTableProps) {
  const { rows, scroller, searchMode, selected, sort, onSort } = props;
  const { first, last, offsetTop } = useVisibleRange(scroller, rows.length, FILE_ROW_HEIGHT, 20);
  const below = (rows.length - last) * FILE_ROW_HEIGHT;
  const { activePath } = props;
  let activeDrawn = false;
  const body = [];
  for (let i = first; i < last; i++) {
    const node = rows[i];
    const path = trimSlashes(node.path);
    if (path === activePath) activeDrawn = true;
    const created = !node.is_dir && isCreatedFile(path);
    const classes = ["fl3-row", selected.has(path) ? "is-sel" : "", created ? "is-created" : ""].filter(Boolean).join(" ");
    body.push(
      <tr
        key={path}
        id={fileRowId(path)}
        class={classes}
        data-fpath={path}
        aria-selected={selected.has(path)}
        onClick={(e) => props.onRowClick(i, e)}
        onDblClick={() => props.onRowOpen(i)}
        onContextMenu={(e) => props.onRowMenu(i, e)}
      >
        <td>
          <div class="fl3-name-cell">
            <span class="fl3-ico"><Icon name={node.is_dir ? "folder" : fileKindIcon(path)} size={16} glow={false} /></span>
            <span class="fl3-name-txt w3-truncate" title={searchMode ? path : node.name}>{searchMode ? path : node.name}</span>
            {created && <span class="fl3-createdtag">new</span>}
          </div>
        </td>
        <td class="fl3-col-type">{fileTypeLabel(node)}</td>
        <td class="fl3-col-mod">—</td>
        <td class="fl3-col-size">{node.is_dir ? "" : node.size === undefined ? "—" : formatFileSize(node.size)}</td>
      </tr>,
    );
  }
  // The focused scroller names the active row, so moving the selection is announced. Only a row
  // that is drawn can be named: scrolled out of the drawn range, the scroller names none.
  const activeId = activeDrawn && activePath !== null ? fileRowId(activePath) : null;
  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el || activeId === null) return;
    el.setAttribute("aria-activedescendant", activeId);
    return () => el.removeAttribute("aria-activedescendant");
  }, [activeId, scroller]);
  return (
    <table class="fl3-table" aria-label={searchMode ? "Search results" : "Files"} aria-rowcount={rows.length}>
      <thead>
        <tr>
          <SortHeader column="name" label="Name" sort={sort} onSort={onSort} />
          <SortHeader column="type" label="Type" sort={sort} onSort={onSort} />
          <SortHeader column="modified" label="Modified" sort={sort} onSort={onSort} />
          <SortHeader column="size" label="Size" sort={sort} onSort={onSort} alignRight />
        </tr>
      </thead>
      <tbody>
        {offsetTop > 0 && <tr class="fl3-spacer" aria-hidden="true" style={{ height: `${offsetTop}px` }} />}
        {body}
        {below > 0 && <tr class="fl3-spacer" aria-hidden="true" style={{ height: `${below}px` }} />}
      </tbody>
    </table>
  );
}
