/** The post screen: the AI-written note, re-enhancement with a template, and its action items. */
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import { openDocument } from "../assistant/openDocument";
import { navigate } from "../core/router";
import { bindVaultContent, renderVaultMarkdown } from "../documents/vaultMarkdown";
import { Icon } from "../shell/icons";
import { meetingApi, type MeetingApi } from "./meetingApi";
import { parseActionItems } from "./meetingFormat";
import { MeetingTemplates, normalizeNotePath, type EnhanceResult } from "./meetingRecords";

export interface MeetingNoteViewProps {
  meetingId: string;
  enhance?: EnhanceResult;
  onBack: () => void;
  api?: Pick<MeetingApi, "getMeeting" | "enhanceMeeting" | "commitMeetingActions">;
}

const TOAST_MS = 2000;

interface NoteState {
  markdown: string;
  path: string;
  items: string[];
}

function noteFromEnhance(result: EnhanceResult | undefined, itemsFromNote: boolean): NoteState {
  const markdown = result?.markdown ?? "";
  const items = result?.next_steps ?? (itemsFromNote ? parseActionItems(markdown) : []);
  return { markdown, path: normalizeNotePath(result?.path), items };
}

export function MeetingNoteView({ meetingId, enhance, onBack, api = meetingApi }: MeetingNoteViewProps) {
  const [title, setTitle] = useState("Meeting");
  const [note, setNote] = useState<NoteState>(() => noteFromEnhance(enhance, false));
  const [selected, setSelected] = useState<boolean[]>(() => note.items.map(() => true));
  const [loadFailed, setLoadFailed] = useState(false);
  const [reEnhancing, setReEnhancing] = useState<string | null>(null);
  const [committing, setCommitting] = useState(false);
  const [committed, setCommitted] = useState<number | null>(null);
  const [toast, setToast] = useState<string | null>(null);
  // The meeting this screen shows right now; replies for any other are dropped.
  const shown = useRef<string | null>(meetingId);
  const toastTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const noteRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    shown.current = meetingId;
    return () => {
      shown.current = null;
      clearTimeout(toastTimer.current);
    };
  }, [meetingId]);

  const isShown = (id: string) => shown.current === id;

  const showToast = (text: string) => {
    clearTimeout(toastTimer.current);
    setToast(text);
    toastTimer.current = setTimeout(() => setToast(null), TOAST_MS);
  };

  const applyNote = (next: NoteState) => {
    setNote(next);
    setSelected(next.items.map(() => true));
    setCommitted(null);
  };

  useEffect(() => {
    setLoadFailed(false);
    api.getMeeting(meetingId).then(
      (detail) => {
        if (!isShown(meetingId)) return;
        setTitle(detail.title || "Meeting");
        if (!enhance) applyNote({ markdown: detail.note, path: normalizeNotePath(detail.note_path), items: parseActionItems(detail.note) });
      },
      () => isShown(meetingId) && setLoadFailed(true),
    );
    // The handed-over result belongs to this meeting id; it is read once per id.
  }, [meetingId, api]);

  const html = useMemo(() => renderVaultMarkdown(note.markdown), [note.markdown]);
  const showsNote = reEnhancing === null && note.markdown.trim() !== "";
  useEffect(() => {
    if (!showsNote || !noteRef.current) return;
    return bindVaultContent(noteRef.current, undefined, note.path);
  }, [html, showsNote, note.path]);

  const reEnhance = (template: string) => {
    const id = meetingId;
    setReEnhancing(template);
    api.enhanceMeeting(id, template).then(
      (result) => {
        if (!isShown(id)) return;
        applyNote(noteFromEnhance(result, true));
        showToast("Note re-enhanced");
      },
      () => isShown(id) && showToast("Re-enhance failed"),
    ).finally(() => isShown(id) && setReEnhancing(null));
  };

  const commit = () => {
    const items = note.items.filter((_, i) => selected[i]);
    if (items.length === 0) {
      showToast("Select at least one item");
      return;
    }
    const id = meetingId;
    setCommitting(true);
    api.commitMeetingActions(id, items).then(
      (reply) => isShown(id) && setCommitted(reply.committed ?? items.length),
      () => isShown(id) && showToast("Couldn't add to Next Steps"),
    ).finally(() => isShown(id) && setCommitting(false));
  };

  const anySelected = selected.some(Boolean);

  return (
    <div class="dm-post">
      <div class="dm-post-main">
        <div class="dm-post-top">
          <button type="button" class="dm-btn dm-btn--ghost" onClick={onBack}>
            <Icon name="chevron" size={15} glow={false} class="dm-back-ico" /> Meetings
          </button>
          {note.path && (
            <span class="dm-post-top-actions">
              <button type="button" class="dm-btn" onClick={() => openDocument(note.path)}>
                <Icon name="file" size={15} glow={false} /> Open in Viewer
              </button>
              <button type="button" class="dm-btn" onClick={() => navigate(`/notes?path=${encodeURIComponent(note.path)}`)}>
                <Icon name="edit" size={15} glow={false} /> Edit in Notes
              </button>
            </span>
          )}
        </div>
        <div class="dm-post-head">
          <h1>{title}</h1>
          <span class="dm-ai-badge" title="Written by AI from your transcript & notes">
            <Icon name="sparkles" size={12} /> AI-created
          </span>
        </div>
        {loadFailed && (
          <p class="dm-load-failed" role="alert">
            <Icon name="alert" size={15} glow={false} /> Couldn't load the meeting record.
          </p>
        )}
        <div class="dm-note-card" aria-busy={reEnhancing !== null}>
          {reEnhancing !== null ? (
            <p class="dm-busy">
              <span class="dm-spin" aria-hidden="true" /> Re-enhancing…
            </p>
          ) : showsNote ? (
            <div class="dm-note-md" ref={noteRef} dangerouslySetInnerHTML={{ __html: html }} />
          ) : (
            <p class="dm-muted">
              <Icon name="file" size={15} glow={false} /> No enhanced note yet.
            </p>
          )}
        </div>
        <h2 class="dm-section-h">Re-enhance with a template</h2>
        <div class="dm-chips" role="group" aria-label="Re-enhance with a template">
          {MeetingTemplates.map((t) => (
            <button type="button" key={t.id} class={`dm-chip${reEnhancing === t.id ? " is-on" : ""}`} title={t.hint} disabled={reEnhancing !== null} onClick={() => reEnhance(t.id)}>
              {reEnhancing === t.id ? "Enhancing…" : t.label}
            </button>
          ))}
        </div>
      </div>

      <aside class="dm-post-rail" aria-label="Next steps">
        <h2 class="dm-section-h">
          <Icon name="check-circle" size={14} glow={false} /> Next steps
        </h2>
        {committed !== null ? (
          <div class="dm-commit-done" role="status">
            <p>
              <Icon name="check-circle" size={16} /> {committed} added to Next Steps
            </p>
            <button type="button" class="dm-btn dm-btn--primary dm-btn--block" onClick={() => navigate("/plan")}>
              <Icon name="target" size={15} /> View in Plan
            </button>
          </div>
        ) : note.items.length === 0 ? (
          <p class="dm-empty dm-empty--sm">
            <Icon name="check-circle" size={16} glow={false} /> No action items detected.
          </p>
        ) : (
          <>
            <div class="dm-actions">
              {note.items.map((item, i) => (
                <div
                  key={`${i}:${item}`}
                  class="dm-action"
                  role="checkbox"
                  tabIndex={0}
                  aria-checked={selected[i] ? "true" : "false"}
                  onClick={() => setSelected((s) => s.map((v, j) => (j === i ? !v : v)))}
                  onKeyDown={(e) => {
                    if (e.key === " " || e.key === "Enter") {
                      e.preventDefault();
                      setSelected((s) => s.map((v, j) => (j === i ? !v : v)));
                    }
                  }}
                >
                  <span class={`dm-check-box${selected[i] ? " is-on" : ""}`} aria-hidden="true">
                    {selected[i] && <Icon name="check" size={12} glow={false} />}
                  </span>
                  <span class="dm-action-text">{item}</span>
                </div>
              ))}
            </div>
            <button type="button" class="dm-btn dm-btn--primary dm-btn--block" disabled={committing || !anySelected} onClick={commit}>
              {committing ? (
                <>
                  <span class="dm-spin" aria-hidden="true" /> Committing…
                </>
              ) : (
                <>
                  <Icon name="plus" size={15} /> Commit to Next Steps
                </>
              )}
            </button>
          </>
        )}
        <h2 class="dm-section-h">Do more</h2>
        <button type="button" class="dm-btn dm-btn--ghost dm-btn--block" onClick={() => navigate("/ask")}>
          <Icon name="message" size={15} glow={false} /> Ask about this meeting
        </button>
        <button type="button" class="dm-btn dm-btn--ghost dm-btn--block" disabled={note.path === ""} onClick={() => openDocument(note.path)}>
          <Icon name="file" size={15} glow={false} /> Open enhanced note
        </button>
      </aside>
      {toast && (
        <div class="dm-toast" role="status">
          {toast}
        </div>
      )}
    </div>
  );
}
