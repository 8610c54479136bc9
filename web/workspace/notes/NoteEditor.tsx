/**
 * The right pane of Notes: title, save indicator, modes, formatting toolbar, the Markdown
 * text with its slash menu and typed pairs, the rendered preview and the links panel. It is
 * a thin view over `createNoteEditor`; a new instance is mounted for every opened note.
 */
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { effect, type ReadonlySignal } from "@preact/signals";
import { Icon } from "../../shell/icons";
import { keyName, moveFocusAmong } from "../../shell/keyboardFocus";
import { SaveIndicator } from "../kit/saveStatus";
import { AutoPairs, applyEditorOp, type EditorOpKind } from "../../documents/editorOps";
import { bindVaultLinks } from "../../documents/vaultMarkdown";
import { createNoteEditor, type NoteEditorDeps, type NoteEditorModel } from "./noteEditor";
import { autoPairEdit } from "./autoPair";
import { insertSnippet, matchingSnippets, slashQueryAt, type BlockSnippet } from "./blockSnippets";
import { backlinksOf, notesIndex, notesIndexing, resolveNoteName } from "./notesIndex";
import { extractWikiLinks, noteName } from "./wikiLinks";
import { applyUndoableEdit } from "./undoableEdit";
import { createPagePreview, PreviewFailure, type NotePreview } from "./notePreview";

export type EditorMode = "edit" | "split" | "read";

export interface NoteEditorProps extends Omit<NoteEditorDeps, "path"> {
  path: string;
  onOpenNote: (path: string) => void;
  onToast: (text: string) => void;
  /** The editor went away with a failed save, which the outbox now retries. */
  onLeftQueued?: () => void;
}

/** A chain link drawn in the icons' stroke style (the link emoji has no glyph in the system fonts). */
function LinkGlyph() {
  return (
    <svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" aria-hidden="true">
      <path d="M10 14a4.5 4.5 0 0 0 6.4 0l3-3a4.5 4.5 0 0 0-6.4-6.4l-1 1" />
      <path d="M14 10a4.5 4.5 0 0 0-6.4 0l-3 3a4.5 4.5 0 0 0 6.4 6.4l1-1" />
    </svg>
  );
}

const TOOLBAR: readonly ({ label: string; title: string; op: EditorOpKind } | "sep")[] = [
  { label: "H", title: "Heading", op: "heading" },
  { label: "B", title: "Bold", op: "bold" },
  { label: "I", title: "Italic", op: "italic" },
  "sep",
  { label: "•", title: "Bullet list", op: "bullet" },
  { label: "☑", title: "Checkbox", op: "checkbox" },
  { label: "🔗", title: "Link", op: "link" },
  { label: "⊞", title: "Table", op: "table" },
  { label: "</>", title: "Code", op: "code" },
];

interface SlashMenu {
  start: number;
  query: string;
  active: number;
}

/**
 * Quiet time before the preview and the links follow the text: a real pause in typing (half a
 * second), longer when the last render took the page a while.
 */
export function settleDelayMs(lastRenderMs: number): number {
  return Math.min(4000, Math.max(500, 3 * lastRenderMs));
}

/**
 * The text as it stands once typing pauses. Rendering a long note's preview takes far longer
 * than a keystroke, so it follows the text after a quiet time instead of on every key; the
 * first text (the note as read) is taken at once.
 */
function useSettledText(source: ReadonlySignal<string>, renderCost: { current: number }): string {
  const [settled, setSettled] = useState(() => source.peek());
  const shown = useRef(settled);
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const stop = effect(() => {
      const next = source.value;
      clearTimeout(timer);
      if (next === shown.current) return;
      const take = () => {
        shown.current = next;
        setSettled(next);
      };
      if (shown.current === "") take();
      else timer = setTimeout(take, settleDelayMs(renderCost.current));
    });
    return () => {
      stop();
      clearTimeout(timer);
    };
  }, [source, renderCost]);
  return settled;
}

/** Shown while a preview with nothing on screen yet is being prepared (its worker may still be loading). */
export const PREVIEW_PREPARING_TEXT = "Preparing the preview…";
/** How long a preview may take before it says it is being prepared, so a quick one does not flicker. */
const PREPARING_HINT_DELAY_MS = 250;

/** What the preview says when it could not render the text. */
export function previewFailureText(failure: unknown): string {
  const reason = failure instanceof PreviewFailure ? failure.message : "something went wrong";
  return `The preview could not be shown: ${reason}. The note's text is not affected.`;
}

/**
 * The rendered note. Parsing runs in a worker and only the changed pieces are swapped in, a few
 * per task, so the preview never holds up a key; links are handled once for the whole preview.
 * Above it, a line says when the preview is still being prepared or could not be rendered.
 */
export function Preview({ text, path, renderCost }: { text: string; path: string; renderCost: { current: number } }) {
  const host = useRef<HTMLDivElement>(null);
  const preview = useRef<NotePreview | null>(null);
  const [notice, setNotice] = useState<{ text: string; failed: boolean } | null>(null);
  const hasText = text !== "";
  useEffect(() => {
    const el = host.current;
    if (!el) return;
    const created = createPagePreview(el);
    preview.current = created;
    const unbindLinks = bindVaultLinks(el, undefined, path);
    return () => {
      unbindLinks();
      created.dispose();
      preview.current = null;
      el.replaceChildren();
    };
  }, [path, hasText]);
  useEffect(() => {
    if (!text) return setNotice(null);
    const nothingShown = (host.current?.childElementCount ?? 0) === 0;
    const hint = nothingShown
      ? setTimeout(() => setNotice({ text: PREVIEW_PREPARING_TEXT, failed: false }), PREPARING_HINT_DELAY_MS)
      : undefined;
    preview.current?.show(text).then(
      (spent) => {
        clearTimeout(hint);
        if (spent === null) return;
        renderCost.current = spent;
        setNotice(null);
      },
      (failure: unknown) => {
        clearTimeout(hint);
        setNotice({ text: previewFailureText(failure), failed: true });
      },
    );
    return () => clearTimeout(hint);
  }, [text, path, hasText]);
  // Keyed apart: the pieces' element is never reused for the hint, whose text its clean-up would clear.
  if (!text) return <div key="empty" class="nt3-preview nt3-preview--empty w3-muted">Nothing to preview yet. Start typing on the left.</div>;
  return (
    <>
      {notice && (
        <p key="notice" class={`nt3-preview-notice${notice.failed ? " is-failed" : ""}`} role="status">
          {notice.text}
        </p>
      )}
      <div key="pieces" ref={host} class="w3md nt3-preview" />
    </>
  );
}

function LinksPanel({
  model,
  text,
  onOpenNote,
  onToast,
}: {
  model: NoteEditorModel;
  /** The settled text (see `useSettledText`). */
  text: string;
  onOpenNote: (p: string) => void;
  onToast: (t: string) => void;
}) {
  const [open, setOpen] = useState(true);
  const path = model.path.value;
  const outgoing = useMemo(() => extractWikiLinks(text), [text]);
  const index = notesIndex.value;
  const indexing = notesIndexing.value;
  const backlinks = useMemo(() => (path ? backlinksOf(index, noteName(path), path) : []), [index, path, text, indexing]);
  if (!path && outgoing.length === 0) return null;
  return (
    <section class="nt3-links" aria-label="Links">
      <button type="button" class="nt3-links__head" aria-expanded={open} onClick={() => setOpen(!open)}>
        Links · {backlinks.length} back · {outgoing.length} out {indexing && <span class="w3-spin" role="img" aria-label="Indexing" />}
      </button>
      {open && (
        <div class="nt3-links__body">
          <div class="nt3-links__group">
            <div class="nt3-links__label"><Icon name="arrow" size={12} glow={false} /> Outgoing</div>
            {outgoing.length === 0 ? (
              <p class="w3-muted nt3-links__none">Link notes with [[Note name]].</p>
            ) : (
              <div class="w3-chips">
                {outgoing.map((link) => {
                  const target = resolveNoteName(index, link);
                  return (
                    <button
                      type="button"
                      key={link}
                      class={target ? "nt3-linkchip" : "nt3-linkchip nt3-linkchip--dead"}
                      onClick={() => (target ? onOpenNote(target) : onToast(`No note named "${link.toLowerCase()}" yet`))}
                    >
                      {link}
                      {target ? "" : " (new)"}
                    </button>
                  );
                })}
              </div>
            )}
          </div>
          <div class="nt3-links__group">
            <div class="nt3-links__label"><Icon name="layers" size={12} glow={false} /> Backlinks</div>
            {indexing ? (
              <p class="w3-muted nt3-links__none">Indexing…</p>
            ) : backlinks.length === 0 ? (
              <p class="w3-muted nt3-links__none">No notes link here yet.</p>
            ) : (
              <div class="w3-chips">
                {backlinks.map((entry) => (
                  <button type="button" key={entry.path} class="nt3-linkchip" onClick={() => onOpenNote(entry.path)}>
                    {entry.name}
                  </button>
                ))}
              </div>
            )}
          </div>
        </div>
      )}
    </section>
  );
}

export function NoteEditor(props: NoteEditorProps) {
  const { path, onOpenNote, onToast, onLeftQueued } = props;
  const model = useMemo(() => createNoteEditor(props), []);
  const [mode, setMode] = useState<EditorMode>(path ? "split" : "edit");
  const [menu, setMenu] = useState<SlashMenu | null>(null);
  // The toolbar is one Tab stop: the button that last had the focus.
  const [toolbarStop, setToolbarStop] = useState<EditorOpKind>("heading");
  const area = useRef<HTMLTextAreaElement>(null);
  const blurTimer = useRef<ReturnType<typeof setTimeout>>();

  useEffect(() => {
    const flush = () => void model.flush();
    const onVisibility = () => {
      if (document.visibilityState === "hidden") flush();
    };
    const onHide = () => model.leave();
    window.addEventListener("pagehide", onHide);
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      window.removeEventListener("pagehide", onHide);
      document.removeEventListener("visibilitychange", onVisibility);
      clearTimeout(blurTimer.current);
      void model.dispose().then((leftQueued) => {
        if (leftQueued) onLeftQueued?.();
      });
    };
  }, [model]);

  const renderCost = useRef(0);
  const settled = useSettledText(model.text, renderCost);
  const loaded = model.loaded.value;
  const entries = menu ? matchingSnippets(menu.query) : [];

  // The text area is not re-rendered from the model while typing (comparing and setting a long
  // value on every key is what makes typing slow): it takes the model's text when it appears,
  // and the model follows its input events.
  const showsText = loaded === "ready" && mode !== "read";
  useLayoutEffect(() => {
    const el = area.current;
    if (el && el.value !== model.text.peek()) el.value = model.text.peek();
  }, [showsText, model.replaced.value]);

  /**
   * Puts new text and selection into the text area (as one step of its undo history) and the
   * model. The selection is set at once (typing that follows lands in the right place); the
   * focus comes back on the next frame, and the selection with it only if nothing was typed
   * meanwhile.
   */
  const applyEdit = (next: string, selStart: number, selEnd: number) => {
    const el = area.current;
    if (el) applyUndoableEdit(el, next, selStart, selEnd);
    model.edit(next);
    requestAnimationFrame(() => {
      const target = area.current;
      if (!target) return;
      target.focus();
      if (target.value === next) target.setSelectionRange(selStart, selEnd);
    });
  };

  const updateMenu = (value: string, caret: number) => {
    const query = slashQueryAt(value, caret);
    setMenu(query && matchingSnippets(query.query).length > 0 ? { ...query, active: 0 } : null);
  };

  const insert = (snippet: BlockSnippet) => {
    const el = area.current;
    if (!el || !menu) return;
    const result = insertSnippet(el.value, menu.start, el.selectionStart, snippet);
    setMenu(null);
    applyEdit(result.text, result.caret, result.caret);
  };

  const onKeyDown = (event: KeyboardEvent) => {
    const el = event.currentTarget as HTMLTextAreaElement;
    if (menu && entries.length > 0) {
      const handled = ["ArrowDown", "ArrowUp", "Enter", "Tab", "Escape"];
      const key = keyName(event);
      if (handled.includes(key)) {
        event.preventDefault();
        if (key === "ArrowDown") setMenu({ ...menu, active: (menu.active + 1) % entries.length });
        else if (key === "ArrowUp") setMenu({ ...menu, active: (menu.active - 1 + entries.length) % entries.length });
        else if (key === "Escape") setMenu(null);
        else insert(entries[Math.min(menu.active, entries.length - 1)]);
        return;
      }
    }
    if (event.ctrlKey || event.metaKey || event.altKey || event.key.length !== 1) return;
    const edit = autoPairEdit(AutoPairs, el.value, el.selectionStart, el.selectionEnd, event.key);
    if (!edit) return;
    event.preventDefault();
    applyUndoableEdit(el, edit.text, edit.selStart, edit.selEnd);
    model.edit(edit.text);
  };

  const runOp = (op: EditorOpKind) => {
    const el = area.current;
    if (!el || !model.editable.peek()) return;
    const result = applyEditorOp(el.value, el.selectionStart, el.selectionEnd, op);
    applyEdit(result.text, result.selStart, result.selEnd);
  };

  let body;
  if (loaded === "loading") {
    body = (
      <div class="nt3-loading" aria-busy="true">
        {["90%", "70%", "85%", "60%"].map((w) => <div key={w} class="w3-skel w3-skel-line" style={{ width: w }} />)}
      </div>
    );
  } else if (loaded === "failed") {
    body = (
      <div class="w3-empty w3-empty--sm nt3-loadfail" role="alert">
        <span class="w3-empty-ico"><Icon name="alert" size={30} glow={false} /></span>
        <div class="w3-empty__t">Could not load note</div>
        <p>This note stays read-only until it loads, so nothing is written over it.</p>
        <button type="button" class="w3-btn w3-btn--sm" onClick={() => void model.retryLoad()}>Retry</button>
      </div>
    );
  } else {
    body = (
      <div class={mode === "split" ? "nt3-body is-split" : "nt3-body"}>
        {mode !== "read" && (
          <div class="nt3-editwrap">
            <textarea
              ref={area}
              class="nt3-text"
              aria-label="Note text"
              // The block menu is announced through the text field, which keeps the focus while
              // the arrows move through the entries.
              aria-autocomplete="list"
              aria-controls={menu && entries.length > 0 ? "nt3-slash" : undefined}
              aria-activedescendant={menu && entries.length > 0 ? `nt3-slash-${entries[Math.min(menu.active, entries.length - 1)]!.key}` : undefined}
              placeholder="Start writing in markdown…  Type / for blocks."
              spellcheck
              onInput={(e) => {
                const el = e.currentTarget;
                model.edit(el.value);
                updateMenu(el.value, el.selectionStart);
              }}
              onKeyDown={onKeyDown}
              onBlur={() => {
                clearTimeout(blurTimer.current);
                blurTimer.current = setTimeout(() => setMenu(null), 150);
              }}
            />
            {menu && entries.length > 0 && (
              <div id="nt3-slash" class="nt3-slash" role="listbox" aria-label="Blocks">
                {entries.map((entry, i) => (
                  <div
                    key={entry.key}
                    id={`nt3-slash-${entry.key}`}
                    role="option"
                    aria-selected={i === menu.active}
                    class={i === menu.active ? "nt3-slash__item is-active" : "nt3-slash__item"}
                    onPointerEnter={() => setMenu({ ...menu, active: i })}
                    onPointerDown={(e) => {
                      e.preventDefault();
                      insert(entry);
                    }}
                  >
                    <Icon name={entry.icon} size={14} glow={false} />
                    <span class="nt3-slash__label">{entry.label}</span>
                    <span class="nt3-slash__desc">{entry.desc}</span>
                  </div>
                ))}
              </div>
            )}
          </div>
        )}
        {mode !== "edit" && (
          <div class="nt3-previewwrap" role="region" aria-label="Preview" tabIndex={0}>
            <Preview text={settled} path={model.path.value} renderCost={renderCost} />
          </div>
        )}
      </div>
    );
  }

  return (
    <div class="nt3-editor">
      <div class="nt3-titlebar">
        <input
          class="nt3-title"
          placeholder="Untitled note"
          aria-label="Title"
          value={model.title.value}
          title={model.title.value || undefined}
          disabled={model.path.value !== ""}
          onInput={(e) => model.setTitle(e.currentTarget.value)}
        />
        <SaveIndicator state={model.saveState.value} />
        <div class="w3-seg" role="group" aria-label="Mode">
          {(["edit", "split", "read"] as const).map((m) => (
            <button type="button" key={m} class={mode === m ? "is-on" : undefined} aria-pressed={mode === m} onClick={() => setMode(m)}>
              {m === "edit" ? "Edit" : m === "split" ? "Split" : "Read"}
            </button>
          ))}
        </div>
      </div>
      {mode !== "read" && (
        <div
          class="nt3-toolbar"
          role="toolbar"
          aria-label="Formatting"
          onKeyDown={(e) => moveFocusAmong(e, [...e.currentTarget.querySelectorAll<HTMLElement>(".nt3-toolbar__btn")], { orientation: "horizontal" })}
        >
          {TOOLBAR.map((item, i) =>
            item === "sep" ? (
              <span key={`sep${i}`} class="nt3-toolbar__sep" />
            ) : (
              <button
                type="button"
                key={item.op}
                class="nt3-toolbar__btn"
                title={item.title}
                aria-label={item.title}
                tabIndex={item.op === toolbarStop ? 0 : -1}
                onFocus={() => setToolbarStop(item.op)}
                disabled={loaded !== "ready"}
                onPointerDown={(e) => e.preventDefault()}
                onClick={() => runOp(item.op)}
              >
                {item.op === "link" ? <LinkGlyph /> : item.label}
              </button>
            ),
          )}
          <span class="nt3-toolbar__sep" />
          <span class="nt3-toolbar__hint">
            Type <kbd>/</kbd> for blocks
          </span>
        </div>
      )}
      {body}
      {loaded === "ready" && <LinksPanel model={model} text={settled} onOpenNote={onOpenNote} onToast={onToast} />}
    </div>
  );
}
