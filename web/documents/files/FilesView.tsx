/**
 * Files ("/files"): the vault as a folder tree and a sortable table of the current folder,
 * the files created this session, a search over the whole-vault index, and a preview of the
 * selected file. Opening a file shows it in the document viewer; "/files?path=" reveals one.
 */
import "../../styles/workspace.css";
import "../../styles/files.css";
import { Fragment } from "preact";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { apiDeleteJson } from "../../core/api";
import { currentRoute, queryOfRoute } from "../../core/router";
import { openDocument } from "../../assistant/openDocument";
import { Icon } from "../../shell/icons";
import { ContextMenu, isMenuKey, menuPointFor, type ContextMenuItem } from "../../shell/kit/ContextMenu";
import { isTypingTarget } from "../../shell/kit/keys";
import { viewKeysAllowed } from "../../shell/viewCover";
import { SearchBox } from "../../shell/kit/SearchBox";
import { PaneSplitter } from "../../shell/kit/PaneSplitter";
import { usePaneWidth } from "../../shell/kit/paneWidth";
import { trimSlashes } from "../../shell/kit/text";
import { useViewToast, ViewToastLine } from "../../shell/kit/viewToast";
import { scrollTopToReveal } from "../../shell/virtualRows";
import { createdFiles } from "../createdFiles";
import { useFolderListing } from "../useFolderListing";
import { vaultFileUrl } from "../vaultBytes";
import type { VaultNode } from "../vaultTree";
import { cssEscapePath, fileBaseName, parentFolder } from "./fileKinds";
import { InitialSort, nextSort, recentRows, sortRows, type SortColumn, type SortOrder } from "./fileRows";
import { FilePreview } from "./FilePreview";
import { FILE_ROW_HEIGHT, FileTable } from "./FileTable";
import { FolderTree } from "./FolderTree";
import { afterDeletion, clickSelection, contextSelection, movedIndex, NoSelection, selectOnly, type FileSelection } from "./selection";
import { buildVaultIndex, searchVaultIndex, vaultIndexFiles, vaultIndexing } from "./vaultIndex";
import { confirmAction } from "../../shell/kit/confirmDialog";
import { focusDropped } from "../../shell/keyboardFocus";

/** Deletes the paths one after another; stops at the first failure. */
export async function deletePaths(
  paths: readonly string[],
  remove: (path: string) => Promise<unknown>,
): Promise<{ deleted: string[]; failed: boolean }> {
  const deleted: string[] = [];
  for (const path of paths) {
    try {
      await remove(path);
    } catch {
      return { deleted, failed: true };
    }
    deleted.push(path);
  }
  return { deleted, failed: false };
}

const deleteVaultPath = (path: string) => apiDeleteJson(vaultFileUrl(path));

function Crumbs({ folder, onGo }: { folder: string; onGo: (path: string) => void }) {
  const parts = folder ? folder.split("/") : [];
  const nav = useRef<HTMLElement>(null);
  // A path longer than the row scrolls sideways; the folder shown, at its end, stays in sight.
  useLayoutEffect(() => {
    if (nav.current) nav.current.scrollLeft = nav.current.scrollWidth;
  }, [folder]);
  return (
    <nav ref={nav} class="fl3-crumbs" aria-label="Folder">
      <button type="button" class={parts.length === 0 ? "fl3-crumb is-last" : "fl3-crumb"} onClick={() => onGo("")}>
        Vault
      </button>
      {parts.map((part, i) => (
        <Fragment key={i}>
          <span class="fl3-crumb-sep">/</span>
          <button
            type="button"
            class={i === parts.length - 1 ? "fl3-crumb is-last" : "fl3-crumb"}
            title={part}
            onClick={() => onGo(parts.slice(0, i + 1).join("/"))}
          >
            {part}
          </button>
        </Fragment>
      ))}
    </nav>
  );
}

export function FilesView() {
  const [leftWidth, setLeftWidth] = usePaneWidth("quelvo.d.files.left", 250, 170, 420);
  const [previewWidth, setPreviewWidth] = usePaneWidth("quelvo.d.files.prev", 340, 240, 620);
  const [folder, setFolder] = useState("");
  const [reload, setReload] = useState(0);
  const [query, setQuery] = useState("");
  const [recent, setRecent] = useState(false);
  const [sort, setSort] = useState<SortOrder>(InitialSort);
  const [selection, setSelection] = useState<FileSelection>(NoSelection);
  const [menu, setMenu] = useState<{ x: number; y: number; path: string } | null>(null);
  const lastRoutePath = useRef("");
  const scroller = useRef<HTMLDivElement>(null);
  const toast = useViewToast();

  useEffect(() => {
    void buildVaultIndex();
  }, []);

  const listing = useFolderListing(recent ? null : folder, reload);
  const searchMode = query.trim() !== "";
  const created = createdFiles.value;
  // Reading the indexing flag here keeps "Still indexing…" current without re-running a shown search.
  const indexing = vaultIndexing.value;

  const rows: VaultNode[] = useMemo(() => {
    let source: readonly VaultNode[];
    if (searchMode) source = searchVaultIndex(query, vaultIndexFiles.peek());
    else if (recent) source = recentRows(created);
    else source = listing.state === "ready" ? listing.value : [];
    return sortRows(source, sort);
  }, [query, recent, sort, listing, created]);
  const rowPaths = useMemo(() => rows.map((r) => trimSlashes(r.path)), [rows]);
  const selectedSet = useMemo(() => new Set(selection.paths), [selection]);

  useEffect(() => {
    if (scroller.current) scroller.current.scrollTop = 0;
  }, [folder, recent, searchMode]);

  const goFolder = useCallback((path: string) => {
    setFolder(trimSlashes(path));
    setRecent(false);
    setQuery("");
  }, []);

  // Following the route: "/files?path=" selects the file, shows its folder and opens it.
  const route = currentRoute.value;
  useEffect(() => {
    const path = trimSlashes(queryOfRoute(route).get("path"));
    if (!path || path === lastRoutePath.current) return;
    lastRoutePath.current = path;
    openDocument(path);
    setFolder(parentFolder(path));
    changeSelection(selectOnly(path));
  }, [route]);

  // Every folder path seen in a listing, so a folder is never previewed or offered for deletion
  // once it has left the shown rows (the folder a double-click entered stays selected).
  const knownFolders = useRef(new Set<string>());
  for (const r of rows) if (r.is_dir) knownFolders.current.add(trimSlashes(r.path));

  const openRow = (node: VaultNode) => {
    if (node.is_dir) goFolder(node.path);
    else openDocument(trimSlashes(node.path));
  };

  const openRowRef = useRef(openRow);
  openRowRef.current = openRow;

  const isFolderPath = (path: string) => knownFolders.current.has(path);

  const runDelete = async (paths: readonly string[]) => {
    setMenu(null);
    const files = paths.filter((p) => !isFolderPath(p));
    if (files.length === 0) return;
    const what = files.length === 1 ? fileBaseName(files[0]) : `${files.length} items`;
    if (!(await confirmAction(`Delete ${what}?`))) return;
    const { deleted, failed } = await deletePaths(files, deleteVaultPath);
    if (deleted.length > 0) {
      const shown = latest.current.rowPaths;
      const next = afterDeletion(latest.current.selection, shown, deleted);
      changeSelection(next);
      setReload((n) => n + 1);
      // The table takes the focus, naming the row that took the deleted ones' place, unless the person went elsewhere.
      const table = scroller.current;
      const active = document.activeElement;
      if (table && (focusDropped(document) || (active !== null && table.closest(".fl3-root")?.contains(active)))) {
        table.focus();
        if (next.anchor !== null) revealRef.current(shown.indexOf(next.anchor));
      }
    }
    if (failed) toast.show("Delete failed");
    else toast.show(files.length === 1 ? "Deleted" : `Deleted ${files.length} items`);
  };

  const reveal = (index: number) => {
    const el = scroller.current;
    if (!el) return;
    const header = el.querySelector("thead")?.getBoundingClientRect().height ?? 0;
    el.scrollTop = scrollTopToReveal(index, FILE_ROW_HEIGHT, el.scrollTop, el.clientHeight, header);
    requestAnimationFrame(() => {
      el.querySelector(`[data-fpath="${cssEscapePath(rowPaths[index])}"]`)?.scrollIntoView({ block: "nearest" });
    });
  };

  const revealRef = useRef(reveal);
  revealRef.current = reveal;

  // Keys read the latest rows and selection through refs: presses can come faster than renders.
  const latest = useRef({ rows, rowPaths, selection });
  latest.current.rows = rows;
  latest.current.rowPaths = rowPaths;
  const changeSelection = (next: FileSelection) => {
    latest.current.selection = next;
    setSelection(next);
  };

  // Listening from the first paint: a key pressed as soon as the list shows is not lost.
  useLayoutEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.metaKey || event.ctrlKey || event.altKey || isTypingTarget(event.target) || isOwnKeyControl(event.target) || !viewKeysAllowed()) return;
      const { rows: shown, rowPaths: paths, selection: sel } = latest.current;
      if (shown.length === 0) return;
      const key = event.key;
      if (isMenuKey(event)) {
        const row = sel.anchor === null ? null : document.querySelector(`.fl3-row[data-fpath="${cssEscapePath(sel.anchor)}"]`);
        if (!row || sel.anchor === null) return;
        event.preventDefault();
        setMenu({ ...menuPointFor(row), path: sel.anchor });
        return;
      }
      if (key === "Enter") {
        const at = sel.anchor === null ? -1 : paths.indexOf(sel.anchor);
        if (at < 0) return;
        event.preventDefault();
        openRowRef.current(shown[at]);
        return;
      }
      const step = key === "j" || key === "J" || key === "ArrowDown" ? 1 : key === "k" || key === "K" || key === "ArrowUp" ? -1 : 0;
      if (step === 0) return;
      event.preventDefault();
      const index = movedIndex(paths, sel.anchor, step);
      changeSelection(selectOnly(paths[index]));
      revealRef.current(index);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const onRowClick = (index: number, event: MouseEvent) => {
    changeSelection(clickSelection(latest.current.selection, rowPaths, index, { shift: event.shiftKey, toggle: event.metaKey || event.ctrlKey }));
  };
  const onRowMenu = (index: number, event: MouseEvent) => {
    event.preventDefault();
    const path = rowPaths[index];
    changeSelection(contextSelection(latest.current.selection, path));
    setMenu({ x: event.clientX, y: event.clientY, path });
  };

  const menuItems = (path: string): ContextMenuItem[] => {
    const node = rows.find((r) => trimSlashes(r.path) === path);
    const items: ContextMenuItem[] = [
      {
        label: "Open in viewer",
        icon: "book",
        run: () => {
          if (node) openRow(node);
          else openDocument(path);
          setMenu(null);
        },
      },
      {
        label: "Copy path",
        icon: "clipboard",
        run: () => {
          void navigator.clipboard?.writeText(path).catch(() => {});
          setMenu(null);
        },
      },
    ];
    // Folders are never offered for deletion.
    if (!node?.is_dir) {
      const many = selection.paths.length > 1;
      items.push({
        label: many ? `Delete ${selection.paths.length} items` : "Delete",
        icon: "trash",
        danger: true,
        run: () => void runDelete(many ? selection.paths : [path]),
      });
    }
    return items;
  };

  const previewPath = selection.paths.length === 1 ? selection.paths[0] : null;
  const previewNode = previewPath === null ? undefined : rows.find((r) => trimSlashes(r.path) === previewPath);
  const showPreview = previewPath !== null && !previewNode?.is_dir && !isFolderPath(previewPath);
  const deletableSelected = selection.paths.filter((p) => !isFolderPath(p));

  let list;
  if (!recent && !searchMode && listing.state === "loading") {
    list = (
      <div class="fl3-skel" aria-busy="true">
        {Array.from({ length: 7 }, (_, i) => <div key={i} class="w3-skel w3-skel-row" />)}
      </div>
    );
  } else if (listing.state === "failed") {
    list = (
      <div class="w3-empty">
        <span class="w3-empty-ico"><Icon name="alert" size={30} glow={false} /></span>
        <div class="w3-empty__t">Couldn't load this folder</div>
        <button type="button" class="w3-btn" onClick={() => setReload((n) => n + 1)}>Try again</button>
      </div>
    );
  } else if (rows.length === 0) {
    list = searchMode ? (
      <div class="w3-empty">
        <span class="w3-empty-ico"><Icon name="search" size={30} glow={false} /></span>
        <div class="w3-empty__t">No matches</div>
        <p>
          No files match "{query.trim()}".{indexing ? " Still indexing…" : ""}
        </p>
        <button type="button" class="w3-btn" onClick={() => setQuery("")}>Clear search</button>
      </div>
    ) : recent ? (
      <div class="w3-empty">
        <span class="w3-empty-ico"><Icon name="zap" size={30} glow={false} /></span>
        <div class="w3-empty__t">Nothing new yet</div>
        <p>Files you or the agent create this session will appear here, highlighted.</p>
      </div>
    ) : (
      <div class="w3-empty">
        <span class="w3-empty-ico"><Icon name="folder" size={30} glow={false} /></span>
        <div class="w3-empty__t">Empty folder</div>
        <p>This folder has no files. Notes, lists and uploads land in the vault as you work.</p>
      </div>
    );
  } else {
    list = (
      <FileTable
        rows={rows}
        scroller={scroller}
        searchMode={searchMode}
        selected={selectedSet}
        activePath={selection.anchor}
        sort={sort}
        onSort={(column: SortColumn) => setSort((s) => nextSort(s, column))}
        onRowClick={onRowClick}
        onRowOpen={(i) => openRow(rows[i])}
        onRowMenu={onRowMenu}
      />
    );
  }

  return (
    <div class="w3-root fl3-root" data-view="files" data-indexing={indexing ? "true" : "false"}>
      <div class="w3-pane fl3-treepane" style={{ width: `${leftWidth}px` }}>
        <div class="w3-panehead">
          <h2>Files</h2>
        </div>
        <div class="w3-scroll">
          <div class="w3-tree">
            <button
              type="button"
              class={recent ? "w3-node is-sel" : "w3-node"}
              onClick={() => {
                setRecent(true);
                setQuery("");
              }}
            >
              <span class="w3-node-ico"><Icon name="zap" size={15} glow={false} /></span>
              <span class="w3-node-name">Recent · this session</span>
            </button>
            <div class="w3-sectionlabel" id="fl3-vault-label">Vault</div>
            <div class="w3-tree__items" role="tree" aria-labelledby="fl3-vault-label">
              <FolderTree selectedPrefix={recent ? null : folder} onSelect={goFolder} />
            </div>
          </div>
        </div>
      </div>
      <PaneSplitter onDrag={(dx) => setLeftWidth(leftWidth + dx)} />
      <div class="fl3-main">
        <div class="fl3-toolbar">
          {recent || searchMode ? (
            <span class="w3-muted fl3-modelabel">{searchMode ? "Search results" : "Created this session"}</span>
          ) : (
            <Crumbs folder={folder} onGo={goFolder} />
          )}
          <span class="w3-spacer" />
          <SearchBox value={query} onInput={setQuery} placeholder="Search whole vault…" label="Search whole vault" class="fl3-search" />
        </div>
        {selection.paths.length > 1 && (
          <div class="fl3-selbar">
            {selection.paths.length} selected
            {deletableSelected.length > 0 && (
              <button type="button" class="w3-btn w3-btn--sm w3-btn--danger fl3-selbar__del" onClick={() => void runDelete(deletableSelected)}>
                <Icon name="trash" size={13} glow={false} /> Delete
              </button>
            )}
          </div>
        )}
        <div class="fl3-body">
          <div ref={scroller} class="fl3-listwrap w3-scroll" role="group" aria-label="Files" tabIndex={0}>
            {list}
          </div>
          {showPreview && previewPath !== null && (
            <>
              <PaneSplitter onDrag={(dx) => setPreviewWidth(previewWidth - dx)} />
              <div class="fl3-preview" style={{ flexBasis: `${previewWidth}px` }}>
                <FilePreview
                  key={previewPath}
                  path={previewPath}
                  size={previewNode?.size}
                  onOpen={(p) => openDocument(p)}
                  onDelete={(p) => void runDelete([p])}
                />
              </div>
            </>
          )}
        </div>
      </div>
      {menu && <ContextMenu x={menu.x} y={menu.y} items={menuItems(menu.path)} onClose={() => setMenu(null)} />}
      <ViewToastLine toast={toast} />
    </div>
  );
}

/**
 * Controls that act on Enter, Space or the arrows themselves (buttons, tabs, tree items, menu
 * items, the document canvas): the view's row keys leave them alone, so a press there does
 * what the control says instead of opening the selected row.
 */
function isOwnKeyControl(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest("button, a[href], [role=button], [role=tab], [role=treeitem], [role=menuitem], [role=separator], .viewer-canvas") !== null;
}
