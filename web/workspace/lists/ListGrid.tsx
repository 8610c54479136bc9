/**
 * The grid of one list: sticky headers (sort, drag to move, edit, resize), the rows near
 * the viewport only (a list of thousands of rows keeps a few dozen in the page), the keyboard
 * moving between cells, and the sticky totals row.
 */
import type { RefObject } from "preact";
import { useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { Icon } from "../../shell/icons";
import { useVisibleRange } from "../../shell/VirtualRows";
import { scrollTopToReveal } from "../../shell/virtualRows";
import { keyName } from "../../shell/keyboardFocus";
import { focusablePast } from "../../shell/kit/tabPast";
import { columnTitle, editColumnLabel, ListCell, type CellMove } from "./ListCell";
import { clampCell, keyedColumnMove, keyedColumnWidth, MIN_COLUMN_WIDTH, resizedWidth, totalsRow, type CellAddress, type ListSort } from "./listEdits";
import { ColumnTypeLabels, type ListDocument } from "./listFile";

export const LIST_ROW_HEIGHT = 38;
const HEADER_HEIGHT = 44;

export interface ListGridProps {
  doc: ListDocument;
  shown: number[];
  widths: number[];
  sort: ListSort | null;
  filter: string;
  onSort: (column: number) => void;
  onEditColumn: (column: number) => void;
  onMoveColumn: (from: number, to: number) => void;
  onResize: (column: number, width: number) => void;
  onCommit: (row: number, column: number, text: string) => void;
  /** Holds the commit of a cell's typed text until it is committed (see `ListCell`). */
  holdDraft?: (commit: () => void) => () => void;
}

/** The focusable controls of a column header: sort, edit, resize. */
const HEADER_CONTROLS = [".ls3-headname", ".ls3-headedit", ".ls3-resize"] as const;

const MOVES: Record<CellMove, [number, number]> = { up: [-1, 0], down: [1, 0], left: [0, -1], right: [0, 1] };

function ResizeHandle({ name, width, onResize }: { name: string; width: number; onResize: (width: number) => void }) {
  const onPointerDown = (e: PointerEvent) => {
    e.preventDefault();
    e.stopPropagation();
    const startX = e.clientX;
    const move = (ev: PointerEvent) => onResize(resizedWidth(width, ev.clientX - startX));
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };
  const onKeyDown = (e: KeyboardEvent) => {
    const next = keyedColumnWidth(e.key, e, width);
    if (next === null) return;
    e.preventDefault();
    onResize(next);
  };
  return (
    <span
      class="ls3-resize"
      role="separator"
      aria-orientation="vertical"
      aria-label={`Resize ${name}`}
      aria-valuenow={width}
      aria-valuemin={MIN_COLUMN_WIDTH}
      tabIndex={0}
      onPointerDown={onPointerDown}
      onKeyDown={onKeyDown}
    />
  );
}

function useCellFocus(scroller: RefObject<HTMLDivElement>, count: number) {
  const [active, setActive] = useState<CellAddress | null>(null);
  const wanted = useRef<CellAddress | null>(null);
  const focusWanted = () => {
    const target = wanted.current;
    if (!target) return;
    const el = scroller.current?.querySelector<HTMLElement>(`[data-cell="${target.row}:${target.column}"]`);
    if (!el) return;
    wanted.current = null;
    el.focus();
    if (el instanceof HTMLInputElement && el.type === "text") el.select();
  };
  useLayoutEffect(focusWanted);
  const moveTo = (target: CellAddress, columns: number) => {
    const cell = clampCell(target, count, columns);
    if (!cell) return;
    setActive(cell);
    wanted.current = cell;
    const el = scroller.current;
    if (el) el.scrollTop = scrollTopToReveal(cell.row, LIST_ROW_HEIGHT, el.scrollTop, el.clientHeight - LIST_ROW_HEIGHT, HEADER_HEIGHT);
    focusWanted();
  };
  return { active, setActive, moveTo };
}

export function ListGrid(props: ListGridProps) {
  const { doc, shown, widths, sort } = props;
  const scroller = useRef<HTMLDivElement>(null);
  const { first, last, offsetTop } = useVisibleRange(scroller, shown.length, LIST_ROW_HEIGHT, 6);
  const { active, setActive, moveTo } = useCellFocus(scroller, shown.length);
  const [dragging, setDragging] = useState<number | null>(null);
  const totals = useMemo(() => totalsRow(doc), [doc]);
  const tableWidth = 40 + widths.reduce((sum, w) => sum + w, 0);
  const columns = doc.columns.length;

  /** The column moves one place from the keyboard, and the focus moves with it to the same control of its header. */
  const moveColumnByKey = (e: KeyboardEvent, column: number) => {
    const to = keyedColumnMove(e.key, e, column, columns);
    if (to === null) return;
    e.preventDefault();
    const control = HEADER_CONTROLS.find((selector) => e.target instanceof Element && e.target.matches(selector)) ?? HEADER_CONTROLS[0];
    props.onMoveColumn(column, to);
    // Headers are kept by position, so the one at `to` shows the moved column once the grid redraws.
    scroller.current?.querySelector<HTMLElement>(`th[data-column="${to}"] ${control}`)?.focus();
  };

  const rows = [];
  for (let pos = first; pos < last; pos++) {
    const index = shown[pos]!;
    const row = doc.rows[index]!;
    rows.push(
      <tr key={index} class="ls3-row">
        <th class="ls3-rownum" scope="row">
          {pos + 1}
        </th>
        {doc.columns.map((column, c) => (
          <ListCell
            key={c}
            column={column}
            value={row[c] ?? ""}
            address={`${pos}:${c}`}
            active={active?.row === pos && active.column === c}
            onFocus={() => setActive({ row: pos, column: c })}
            onCommit={(text) => props.onCommit(index, c, text)}
            holdDraft={props.holdDraft}
            onMove={(move) => moveTo({ row: pos + MOVES[move][0], column: c + MOVES[move][1] }, columns)}
            onLeave={() => scroller.current?.focus({ preventScroll: true })}
          />
        ))}
      </tr>,
    );
  }
  const below = (shown.length - last) * LIST_ROW_HEIGHT;

  /**
   * Keys on the grid itself, where Escape leaves a cell: Tab and Shift+Tab go on past the grid
   * (inside it they move between cells and stop at its edges), Enter goes back into the cell.
   */
  const onGridKey = (e: KeyboardEvent) => {
    if (e.target !== e.currentTarget || e.altKey || e.ctrlKey || e.metaKey) return;
    if (keyName(e) === "Tab") {
      const next = focusablePast(e.currentTarget as Element, e.shiftKey);
      if (!next) return;
      e.preventDefault();
      next.focus();
    } else if (e.key === "Enter" && shown.length > 0) {
      e.preventDefault();
      moveTo(active ?? { row: 0, column: 0 }, columns);
    }
  };

  return (
    <div ref={scroller} class="ls3-gridwrap" tabIndex={-1} role="group" aria-label="List grid" aria-keyshortcuts="Enter" onKeyDown={onGridKey}>
      <table class="ls3-grid" aria-label={props.doc.title.trim() || "List"} style={{ width: `${tableWidth}px` }}>
        <colgroup>
          <col style={{ width: "40px" }} />
          {widths.map((w, c) => (
            <col key={c} style={{ width: `${w}px` }} />
          ))}
        </colgroup>
        <thead>
          <tr>
            <th class="ls3-corner">#</th>
            {doc.columns.map((column, c) => (
              <th
                key={c}
                class={dragging === c ? "ls3-head is-drag" : "ls3-head"}
                draggable
                data-column={c}
                aria-sort={sort?.column === c ? (sort.direction === 1 ? "ascending" : "descending") : undefined}
                onDragStart={(e) => {
                  setDragging(c);
                  e.dataTransfer?.setData("text/plain", String(c));
                }}
                onDragEnd={() => setDragging(null)}
                onKeyDown={(e) => moveColumnByKey(e, c)}
                onDragOver={(e) => e.preventDefault()}
                onDrop={(e) => {
                  e.preventDefault();
                  if (dragging !== null && dragging !== c) props.onMoveColumn(dragging, c);
                  setDragging(null);
                }}
              >
                <div class="ls3-headrow">
                  <button
                    type="button"
                    class="ls3-headname"
                    title="Sort"
                    aria-keyshortcuts="Alt+Shift+ArrowLeft Alt+Shift+ArrowRight"
                    onClick={() => props.onSort(c)}
                  >
                    {columnTitle(column)}
                    {sort?.column === c && <span class={sort.direction === 1 ? "ls3-chev" : "ls3-chev is-desc"}>▴</span>}
                  </button>
                  <button type="button" class="w3-iconbtn ls3-headedit" aria-label={editColumnLabel(column)} title="Edit column" onClick={() => props.onEditColumn(c)}>
                    <Icon name="settings" size={13} glow={false} />
                  </button>
                </div>
                <div class="ls3-type">{ColumnTypeLabels[column.type]}</div>
                <ResizeHandle name={columnTitle(column)} width={widths[c] ?? 170} onResize={(w) => props.onResize(c, w)} />
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {offsetTop > 0 && <tr class="ls3-spacer" style={{ height: `${offsetTop}px` }} aria-hidden="true" />}
          {shown.length === 0 ? (
            <tr class="ls3-row">
              <th class="ls3-rownum">—</th>
              <td class="ls3-nomatch" colSpan={columns}>
                No rows match “{props.filter.trim()}”.
              </td>
            </tr>
          ) : (
            rows
          )}
          {below > 0 && <tr class="ls3-spacer" style={{ height: `${below}px` }} aria-hidden="true" />}
        </tbody>
        {totals && (
          <tfoot>
            <tr class="ls3-totals">
              <th class="ls3-rownum">Σ</th>
              {totals.map((text, c) => (
                <td key={c} class={text === "Total" ? "ls3-totlabel" : ""}>
                  {text}
                </td>
              ))}
            </tr>
          </tfoot>
        )}
      </table>
    </div>
  );
}
