/**
 * Lists ("/lists"): the library of typed lists in the vault folder "lists", and one list
 * open in the grid. "?id=<slug>" opens "lists/<slug>.md" directly; only a plain slug
 * (lower-case letters and digits joined by single "-") is accepted as an id.
 */
import "../../styles/workspace.css";
import "../../styles/lists.css";
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { currentRoute, queryOfRoute } from "../../core/router";
import { createdFiles, isCreatedFile, rememberCreatedFile } from "../../documents/createdFiles";
import { Icon } from "../../shell/icons";
import { SearchBox } from "../../shell/kit/SearchBox";
import { SaveIndicator } from "../kit/saveStatus";
import { ColumnDialog } from "./ColumnDialog";
import { ListGrid } from "./ListGrid";
import { createListEditor, createListLibrary, type ListEditor, type ListLibrary } from "./listEditor";
import {
  addColumn, addRow, DEFAULT_COLUMN_WIDTH, deleteColumn, editColumn, moveColumn, moveItem, nextSort, setCell, shownRows, type ListSort,
} from "./listEdits";
import { LIST_ID, listPath } from "./listFile";
import { fetchListSummaries, readListText, writeListText, type ListSummary } from "./listsApi";

/** The list the route names, or null for the library. */
export function routeListId(route: string): string | null {
  const id = (queryOfRoute(route).get("id") ?? "").trim();
  return LIST_ID.test(id) ? id : null;
}

function summarySize(summary: ListSummary): string {
  return summary.size === undefined ? summary.path : `${(summary.size / 1024).toFixed(1)} KB`;
}

function ListLibraryView({ library, onOpen }: { library: ListLibrary; onOpen: (path: string, name: string) => void }) {
  useLayoutEffect(() => {
    void library.load();
  }, [library]);
  void createdFiles.value;
  const loaded = library.lists.value;
  const create = async () => {
    const title = window.prompt("New list title");
    if (!title || title.trim() === "") return;
    const path = await library.create(title.trim());
    if (path) onOpen(path, title.trim());
  };
  const newButton = (
    <button type="button" class="w3-btn w3-btn--primary" disabled={library.creating.value} onClick={() => void create()}>
      <Icon name="plus" size={14} glow={false} /> New list
    </button>
  );
  return (
    <div class="ls3-library">
      <div class="ls3-libhead">
        <h1>Lists</h1>
        <span class="w3-spacer" />
        {newButton}
      </div>
      <p class="w3-note">Typed, spreadsheet-grade lists that live in your vault as markdown.</p>
      {loaded.state === "loading" ? (
        <div class="ls3-cards" aria-busy="true">
          {[0, 1, 2, 3].map((i) => (
            <div key={i} class="ls3-card w3-skel-row" />
          ))}
        </div>
      ) : loaded.state === "failed" ? (
        <div class="w3-empty w3-empty--sm" role="alert">
          <Icon name="alert" size={32} />
          <div class="w3-empty__t">Couldn't load your lists</div>
          <p class="w3-muted">{loaded.message}</p>
          <button type="button" class="w3-btn" onClick={() => void library.load()}>
            Try again
          </button>
        </div>
      ) : loaded.value.length === 0 ? (
        <div class="w3-empty w3-empty--sm">
          <Icon name="table" size={32} />
          <div class="w3-empty__t">No lists yet</div>
          <p>A list is a spreadsheet that lives in your vault. Track anything — tasks, expenses, contacts.</p>
          {newButton}
        </div>
      ) : (
        <div class="ls3-cards">
          {loaded.value.map((summary) => (
            <button key={summary.path} type="button" class="ls3-card" onClick={() => onOpen(summary.path, summary.name)}>
              <div class="ls3-cardtitle">
                <Icon name="table" size={16} glow={false} />
                <span class="ls3-cardname" title={summary.name || summary.id}>{summary.name || summary.id}</span>
                {isCreatedFile(summary.path) && <span class="w3-tag w3-tag--soft">new</span>}
              </div>
              <div class="w3-note">{summarySize(summary)}</div>
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

type DialogState = { column: number | null } | null;

function ListEditorView({ editor, onBack }: { editor: ListEditor; onBack: () => void }) {
  const loaded = editor.doc.value;
  const path = editor.path.value;
  const [filter, setFilter] = useState("");
  const [sort, setSort] = useState<ListSort | null>(null);
  const [dialog, setDialog] = useState<DialogState>(null);
  const doc = loaded.state === "ready" ? loaded.value : null;
  // Column widths start over for each list and each load of it; set while rendering, not after, so opening draws the grid once.
  const widthsFor = `${path ?? ""}\n${loaded.state}`;
  const [widthState, setWidthState] = useState<{ for: string; widths: number[] }>({ for: "", widths: [] });
  const columnCount = doc?.columns.length ?? 0;
  const widthsOf = (state: { for: string; widths: number[] }) => {
    const kept = state.for === widthsFor ? state.widths : [];
    return kept.length === columnCount ? kept : (doc?.columns ?? []).map((_, c) => kept[c] ?? DEFAULT_COLUMN_WIDTH);
  };
  const widths = widthsOf(widthState);
  const setWidths = (update: (current: number[]) => number[]) => setWidthState((old) => ({ for: widthsFor, widths: update(widthsOf(old)) }));

  useEffect(() => {
    setFilter("");
    setSort(null);
    setDialog(null);
  }, [path]);
  const shown = useMemo(() => (doc ? shownRows(doc, filter, sort) : []), [doc, filter, sort]);

  const toolbar = (
    <div class="ls3-toolbar">
      <button type="button" class="w3-btn w3-btn--ghost w3-btn--sm" onClick={onBack}>
        <Icon name="chevron" size={14} glow={false} class="ls3-back" /> Lists
      </button>
      {doc && (
        <>
          <input
            class="ls3-title"
            placeholder="List title"
            aria-label="List title"
            value={doc.title}
            title={doc.title || undefined}
            onInput={(e) => {
              const title = e.currentTarget.value;
              editor.change((d) => ({ ...d, title }));
            }}
          />
          <span class="w3-spacer" />
          <SearchBox class="ls3-filter" value={filter} onInput={setFilter} placeholder="Filter rows…" label="Filter rows" />
          <button type="button" class="w3-btn w3-btn--sm" onClick={() => setDialog({ column: null })}>
            <Icon name="plus" size={14} glow={false} /> Column
          </button>
        </>
      )}
      <span class="ls3-savebox">
        <SaveIndicator state={editor.saveState.value} />
      </span>
    </div>
  );

  if (loaded.state === "loading") {
    return (
      <div class="ls3-editor">
        {toolbar}
        <div class="ls3-skel" aria-busy="true">
          {[0, 1, 2, 3, 4].map((i) => (
            <div key={i} class="w3-skel-row" />
          ))}
        </div>
      </div>
    );
  }
  if (loaded.state === "failed" || !doc) {
    return (
      <div class="ls3-editor">
        {toolbar}
        <div class="w3-empty w3-empty--sm" role="alert">
          <Icon name="alert" size={32} />
          <div class="w3-empty__t">Couldn't open this list</div>
          <p class="w3-muted">{loaded.state === "failed" ? loaded.message : ""}</p>
        </div>
      </div>
    );
  }

  const dialogColumn = dialog && dialog.column !== null ? doc.columns[dialog.column] ?? null : null;
  return (
    <div class="ls3-editor">
      {toolbar}
      {doc.rows.length === 0 ? (
        <div class="w3-empty w3-empty--sm">
          <Icon name="table" size={32} />
          <div class="w3-empty__t">This list is empty</div>
          <p>Add your first row to start filling the grid. Columns are typed — numbers total, dates pick, URLs link.</p>
          <button type="button" class="w3-btn w3-btn--primary" onClick={() => editor.change(addRow)}>
            Add first row
          </button>
        </div>
      ) : (
        <>
          <ListGrid
            doc={doc}
            shown={shown}
            widths={widths}
            sort={sort}
            filter={filter}
            onSort={(c) => setSort(nextSort(sort, c))}
            onEditColumn={(c) => setDialog({ column: c })}
            onMoveColumn={(from, to) => {
              setSort(null);
              setWidths((w) => moveItem(w, from, to));
              editor.change((d) => moveColumn(d, from, to));
            }}
            onResize={(c, w) => setWidths((old) => old.map((x, i) => (i === c ? w : x)))}
            onCommit={(row, c, text) => editor.change((d) => setCell(d, row, c, text))}
            holdDraft={editor.holdDraft}
          />
          <button type="button" class="ls3-addrow" onClick={() => editor.change(addRow)}>
            <Icon name="plus" size={14} glow={false} /> Add row
          </button>
        </>
      )}
      {dialog && (
        <ColumnDialog
          column={dialogColumn}
          canDelete={doc.columns.length > 1}
          onClose={() => setDialog(null)}
          onSave={(column) => {
            const index = dialog.column;
            if (index === null) {
              setWidths((w) => [...w, DEFAULT_COLUMN_WIDTH]);
              editor.change((d) => addColumn(d, column));
            } else {
              editor.change((d) => editColumn(d, index, column));
            }
            setDialog(null);
          }}
          onDelete={() => {
            const index = dialog.column;
            if (index === null) return;
            if (sort?.column === index) setSort(null);
            else if (sort && sort.column > index) setSort({ ...sort, column: sort.column - 1 });
            setWidths((w) => w.filter((_, i) => i !== index));
            editor.change((d) => deleteColumn(d, index));
            setDialog(null);
          }}
        />
      )}
    </div>
  );
}

export function ListsView() {
  const editor = useMemo(
    () => createListEditor({ read: readListText, write: writeListText, written: rememberCreatedFile }),
    [],
  );
  const library = useMemo(
    () => createListLibrary({ fetch: fetchListSummaries, write: writeListText, written: rememberCreatedFile }),
    [],
  );
  const handled = useRef<string | null>(null);
  const route = currentRoute.value;

  // The list the route names is read before the next paint, not a frame later.
  useLayoutEffect(() => {
    const id = routeListId(route);
    if (id !== null && id !== handled.current) {
      handled.current = id;
      void editor.open(listPath(id));
    }
  }, [route]);

  // A cell typed into keeps the focus as the page goes: its text is committed here instead.
  useEffect(() => {
    const onHide = () => editor.leavePage();
    const onUnload = () => editor.keepDraft();
    const onVisibility = () => {
      if (document.visibilityState === "hidden") editor.keepDraft();
    };
    window.addEventListener("pagehide", onHide);
    window.addEventListener("beforeunload", onUnload);
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      window.removeEventListener("pagehide", onHide);
      window.removeEventListener("beforeunload", onUnload);
      document.removeEventListener("visibilitychange", onVisibility);
      void editor.leave();
    };
  }, [editor]);

  const open = editor.path.value !== null;
  const notice = editor.notice.value;
  return (
    <div class="w3-root ls3">
      {notice && (
        <div class="w3-toast w3-toast--error" role="status">
          {notice}
        </div>
      )}
      {open ? (
        <ListEditorView editor={editor} onBack={() => void editor.leave()} />
      ) : (
        <ListLibraryView library={library} onOpen={(path, name) => void editor.open(path, name)} />
      )}
    </div>
  );
}
