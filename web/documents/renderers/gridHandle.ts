/**
 * Shows one or more tables (a CSV file, or a workbook's sheets) and makes their handle.
 * Tables past the whole-table limit are virtual grids; find then searches their data.
 */
import { createDomHandle, div } from "../domHandle";
import { headingOutline } from "../headingOutline";
import { pathBaseName } from "../viewerController";
import type { DocumentHandle, MountOptions, SearchHit, ViewerCapabilities } from "../viewerTypes";
import { buildGridTable, createVirtualGrid, WHOLE_TABLE_LIMIT, type Rows, type VirtualGrid } from "./grid";

export interface NamedTable {
  /** Section heading; null for a single unnamed table. */
  name: string | null;
  rows: Rows;
}

export function gridHandle(
  options: MountOptions,
  tables: NamedTable[],
  format: string,
  capabilities: Partial<ViewerCapabilities> = {},
): DocumentHandle {
  const root = div("viewer-scroll viewer-sheet-scroll");
  const content = div("viewer-sheet");
  const virtual: VirtualGrid[] = [];
  tables.forEach((table, i) => {
    // A sheet's table is named after its sheet, a single table after its file.
    const label = table.name ?? pathBaseName(options.path);
    const parent = table.name === null ? content : document.createElement("section");
    if (table.name !== null) {
      parent.className = "viewer-sheet-section";
      const heading = document.createElement("h2");
      heading.textContent = table.name;
      parent.append(heading);
      content.append(parent);
    }
    if (table.rows.length - 1 > WHOLE_TABLE_LIMIT) {
      const grid = createVirtualGrid(document, table.rows, `t${i}`, label);
      virtual.push(grid);
      parent.append(grid.el);
    } else {
      parent.append(buildGridTable(document, table.rows, label));
    }
  });
  root.append(content);
  options.container.replaceChildren(root);
  const handle = createDomHandle({
    root,
    content,
    format,
    initialZoom: options.zoom,
    outline: headingOutline(content),
    capabilities,
    // The built rows of a virtual grid are a window on its data, which its own search covers.
    searchExclude: virtual.length > 0 ? ".viewer-grid.is-virtual > tbody" : undefined,
    onDestroy: () => virtual.forEach((grid) => grid.destroy()),
  });
  if (virtual.length === 0) return handle;
  const domSearch = handle.search;
  const domHighlight = handle.highlight;
  handle.search = async (query) => {
    const hits: SearchHit[] = [...(await domSearch(query))];
    for (const grid of virtual) hits.push(...grid.search(query));
    return hits.map((hit, index) => ({ ...hit, index }));
  };
  handle.highlight = (hitId) => {
    domHighlight(hitId);
    for (const grid of virtual) grid.highlight(hitId);
  };
  return handle;
}
