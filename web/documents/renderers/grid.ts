/**
 * Tables of rows for sheets and CSV files. Small tables are built whole (`buildGridTable`);
 * long ones become a virtual grid that builds only the rows in view, so a 100,000-row file
 * costs a few hundred rows of DOM. The virtual grid searches its rows' data itself.
 */
import { matchOffsets, snippetAround } from "../searchHits";
import { visibleRange } from "../../shell/virtualRows";
import type { SearchHit } from "../viewerTypes";

export type Cell = string | number | boolean | null | undefined;
export type Rows = Cell[][];

/** Tables up to this many body rows are built whole. */
export const WHOLE_TABLE_LIMIT = 1000;
export const GRID_ROW_HEIGHT = 25;
const OVERSCAN = 20;

export function cellText(value: Cell): string {
  return value === null || value === undefined ? "" : String(value);
}

function headerRow(doc: Document, first: Cell[] | undefined): HTMLTableSectionElement {
  const thead = doc.createElement("thead");
  const tr = doc.createElement("tr");
  const corner = doc.createElement("th");
  corner.className = "viewer-grid-corner";
  tr.append(corner);
  for (const value of first ?? []) {
    const th = doc.createElement("th");
    th.textContent = cellText(value);
    tr.append(th);
  }
  thead.append(tr);
  return thead;
}

function bodyRow(doc: Document, row: Cell[], number: number, columns: number): HTMLTableRowElement {
  const tr = doc.createElement("tr");
  const num = doc.createElement("th");
  num.className = "viewer-grid-rownum";
  num.textContent = String(number);
  tr.append(num);
  for (let c = 0; c < columns; c++) {
    const td = doc.createElement("td");
    td.textContent = cellText(row[c]);
    tr.append(td);
  }
  return tr;
}

/** The whole table: the first row is the header and fixes the number of columns. */
export function buildGridTable(doc: Document, rows: Rows, label: string): HTMLTableElement {
  const table = doc.createElement("table");
  table.className = "viewer-grid";
  table.setAttribute("aria-label", label);
  table.append(headerRow(doc, rows[0]));
  const tbody = doc.createElement("tbody");
  const columns = rows[0]?.length ?? 0;
  for (let r = 1; r < rows.length; r++) tbody.append(bodyRow(doc, rows[r]!, r + 1, columns));
  table.append(tbody);
  return table;
}

export interface VirtualGrid {
  el: HTMLElement;
  /** Rows currently built in the body. */
  builtRows(): number;
  search(query: string): SearchHit[];
  highlight(hitId: string | null): void;
  destroy(): void;
}

interface DataHit {
  row: number;
  column: number;
  at: number;
}

/** A scrolling viewport over the body rows, with the header kept at the top. */
export function createVirtualGrid(doc: Document, rows: Rows, idPrefix: string, label: string): VirtualGrid {
  const columns = rows[0]?.length ?? 0;
  const count = Math.max(0, rows.length - 1);
  const viewport = doc.createElement("div");
  viewport.className = "viewer-grid-viewport";
  const table = doc.createElement("table");
  table.className = "viewer-grid is-virtual";
  table.setAttribute("aria-label", label);
  table.append(headerRow(doc, rows[0]));
  const tbody = doc.createElement("tbody");
  table.append(tbody);
  viewport.append(table);

  let needle = "";
  let hits: DataHit[] = [];
  let active: DataHit | null = null;
  let built = 0;
  let frame = 0;

  const spacer = (height: number) => {
    const tr = doc.createElement("tr");
    tr.className = "viewer-grid-spacer";
    tr.setAttribute("aria-hidden", "true");
    const td = doc.createElement("td");
    td.colSpan = columns + 1;
    td.style.height = `${height}px`;
    tr.append(td);
    return tr;
  };

  const markActive = (tr: HTMLTableRowElement) => {
    if (!active) return;
    const cell = tr.children[active.column + 1];
    const node = cell?.firstChild;
    if (!(node instanceof Text)) return;
    const range = doc.createRange();
    range.setStart(node, active.at);
    range.setEnd(node, Math.min(node.length, active.at + needle.length));
    const mark = doc.createElement("mark");
    mark.className = "viewer-hit is-active";
    range.surroundContents(mark);
  };

  const render = () => {
    frame = 0;
    const headerHeight = (table.tHead?.offsetHeight ?? GRID_ROW_HEIGHT);
    const range = visibleRange({
      scrollTop: viewport.scrollTop - headerHeight,
      viewport: viewport.clientHeight || 600,
      rowHeight: GRID_ROW_HEIGHT,
      count,
      overscan: OVERSCAN,
    });
    const parts: HTMLTableRowElement[] = [];
    if (range.offsetTop > 0) parts.push(spacer(range.offsetTop));
    for (let i = range.first; i < range.last; i++) {
      const tr = bodyRow(doc, rows[i + 1]!, i + 2, columns);
      if (active && active.row === i) markActive(tr);
      parts.push(tr);
    }
    const below = (count - range.last) * GRID_ROW_HEIGHT;
    if (below > 0) parts.push(spacer(below));
    tbody.replaceChildren(...parts);
    built = range.last - range.first;
  };
  const schedule = () => {
    if (frame === 0) frame = requestAnimationFrame(render);
  };
  viewport.addEventListener("scroll", schedule, { passive: true });
  const resize = typeof ResizeObserver !== "undefined" ? new ResizeObserver(schedule) : null;
  resize?.observe(viewport);
  render();

  const hitId = (k: number) => `hit-${idPrefix}-${k}`;

  return {
    el: viewport,
    builtRows: () => built,
    search(query) {
      needle = query.trim().toLowerCase();
      hits = [];
      active = null;
      if (needle === "") {
        render();
        return [];
      }
      const found: SearchHit[] = [];
      for (let r = 1; r < rows.length; r++) {
        const row = rows[r]!;
        for (let c = 0; c < columns; c++) {
          const text = cellText(row[c]);
          for (const at of matchOffsets(text.toLowerCase(), needle)) {
            hits.push({ row: r - 1, column: c, at });
            found.push({ id: hitId(found.length), index: found.length, snippet: snippetAround(text, at, needle.length) });
          }
        }
      }
      render();
      return found;
    },
    highlight(id) {
      const k = id === null ? -1 : hits.findIndex((_, i) => hitId(i) === id);
      active = k >= 0 ? hits[k]! : null;
      if (active) {
        const headerHeight = table.tHead?.offsetHeight ?? GRID_ROW_HEIGHT;
        const target = headerHeight + active.row * GRID_ROW_HEIGHT - viewport.clientHeight / 2;
        viewport.scrollTop = Math.max(0, target);
      }
      render();
    },
    destroy() {
      if (frame !== 0) cancelAnimationFrame(frame);
      viewport.removeEventListener("scroll", schedule);
      resize?.disconnect();
    },
  };
}
