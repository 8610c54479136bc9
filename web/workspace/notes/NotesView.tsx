/**
 * Notes ("/notes"): folder tree and tags, the notes of the chosen folder or tag, and the
 * editor. The route "/notes?path=" opens a note directly. The view keeps only which note is
 * open; every opened or new note gets a fresh editor, and the one going away saves first.
 */
import "../../styles/workspace.css";
import "../../styles/notes.css";
import { useCallback, useEffect, useRef, useState } from "preact/hooks";
import { currentRoute, queryOfRoute } from "../../core/router";
import { Icon } from "../../shell/icons";
import { PaneSplitter } from "../../shell/kit/PaneSplitter";
import { usePaneWidth } from "../../shell/kit/paneWidth";
import { trimSlashes } from "../../shell/kit/text";
import { useViewToast, ViewToastLine } from "../../shell/kit/viewToast";
import { rememberCreatedFile } from "../../documents/createdFiles";
import { listVaultFolder } from "../../documents/vaultTree";
import { NoteEditor } from "./NoteEditor";
import { NoteList, type NoteSelection } from "./NoteList";
import { NotesFolderPane } from "./NotesFolderPane";
import { buildNotesIndex, NOTES_ROOT, notesIndexing, updateNoteInIndex } from "./notesIndex";
import { createNote, deleteVaultFile, readNoteText, SAVE_LEFT_QUEUED_TEXT, saveFailureText, saveNoteText } from "./notesApi";
import { resendKeptNotes } from "./keptNotes";
import { conflictText } from "../kit/durableText";
import { noteName } from "./wikiLinks";
import { confirmAction } from "../../shell/kit/confirmDialog";

/** The folder a note lives in: the part before its last "/", or "notes" for a bare name. */
export function folderOfNote(path: string): string {
  const slash = path.lastIndexOf("/");
  return slash < 0 ? NOTES_ROOT : path.slice(0, slash);
}

interface OpenNote {
  path: string;
  isNew: boolean;
  /** A new editor instance per opened or new note. */
  editor: number;
}

export function NotesView() {
  const [leftWidth, setLeftWidth] = usePaneWidth("quelvo.d.notes.left", 240, 170, 400);
  const [midWidth, setMidWidth] = usePaneWidth("quelvo.d.notes.mid", 300, 220, 520);
  const [selection, setSelection] = useState<NoteSelection>({ kind: "folder", prefix: NOTES_ROOT });
  const [open, setOpen] = useState<OpenNote>({ path: "", isNew: false, editor: 0 });
  const [reload, setReload] = useState(0);
  const lastRoutePath = useRef("");
  const openRef = useRef(open);
  openRef.current = open;
  // Each of the list's and editor's messages stays its whole time, even right after another.
  const toast = useViewToast({ eachKeepsItsTime: true });

  useEffect(() => {
    void buildNotesIndex({ listFolder: listVaultFolder, readText: readNoteText });
    void resendKeptNotes({
      readNote: readNoteText,
      putNote: saveNoteText,
      createNote,
      written: (path) => {
        rememberCreatedFile(path);
        setReload((n) => n + 1);
      },
      conflict: (copy) => toast.show(conflictText(copy)),
      openPaths: () => (openRef.current.path ? [openRef.current.path] : []),
    });
  }, []);

  const openNote = useCallback((path: string) => {
    setOpen((o) => ({ path, isNew: false, editor: o.editor + 1 }));
  }, []);
  const newNote = useCallback(() => {
    setOpen((o) => ({ path: "", isNew: true, editor: o.editor + 1 }));
  }, []);

  const route = currentRoute.value;
  useEffect(() => {
    const path = trimSlashes(queryOfRoute(route).get("path"));
    if (!path || path === lastRoutePath.current) return;
    lastRoutePath.current = path;
    openNote(path);
    setSelection({ kind: "folder", prefix: folderOfNote(path) });
  }, [route]);

  const deleteNote = useCallback(async (path: string): Promise<boolean> => {
    if (!(await confirmAction(`Delete ${noteName(path)}?`))) return false;
    try {
      await deleteVaultFile(path);
    } catch {
      toast.show("Delete failed");
      return false;
    }
    toast.show("Note deleted");
    setReload((n) => n + 1);
    // Only the deleted note closes; another open note stays open.
    setOpen((o) => (o.path === path ? { path: "", isNew: false, editor: o.editor + 1 } : o));
    return true;
  }, []);

  const editorOpen = open.path !== "" || open.isNew;
  const editorId = open.editor;

  return (
    <div class="w3-root nt3-root" data-view="notes" data-indexing={notesIndexing.value ? "true" : "false"}>
      <div class="w3-pane nt3-folders" style={{ width: `${leftWidth}px` }}>
        <NotesFolderPane selection={selection} onSelect={setSelection} onNew={newNote} />
      </div>
      <PaneSplitter onDrag={(dx) => setLeftWidth(leftWidth + dx)} />
      <div class="w3-pane nt3-listpane" style={{ width: `${midWidth}px` }}>
        <NoteList
          selection={selection}
          openPath={open.path}
          reload={reload}
          onOpen={openNote}
          onNew={newNote}
          onDelete={deleteNote}
        />
      </div>
      <PaneSplitter onDrag={(dx) => setMidWidth(midWidth + dx)} />
      <div class="w3-pane nt3-editorpane">
        {editorOpen ? (
          <NoteEditor
            key={editorId}
            path={open.path}
            readNote={readNoteText}
            putNote={saveNoteText}
            createNote={createNote}
            onCreated={(path) => {
              setReload((n) => n + 1);
              // A note created by an editor that has since gone away does not take over the pane.
              setOpen((o) => (o.editor === editorId ? { ...o, path, isNew: false } : o));
            }}
            onSaved={(path, text) => {
              rememberCreatedFile(path);
              updateNoteInIndex(path, text);
            }}
            onSaveError={(error) => toast.show(saveFailureText(error))}
            onConflict={(message) => toast.show(message)}
            onLeftQueued={() => toast.show(SAVE_LEFT_QUEUED_TEXT)}
            onLoadError={() => toast.show("Could not load note")}
            onOpenNote={openNote}
            onToast={(text) => toast.show(text)}
          />
        ) : (
          <div class="w3-empty nt3-noopen">
            <span class="w3-empty-ico"><Icon name="edit" size={40} glow={false} /></span>
            <div class="w3-empty__t">No note open</div>
            <p>Pick a note from the list, or create one to start writing in markdown.</p>
            <button type="button" class="w3-btn w3-btn--primary" onClick={newNote}>
              <Icon name="plus" size={14} glow={false} /> New note
            </button>
          </div>
        )}
      </div>
      <ViewToastLine toast={toast} />
    </div>
  );
}
