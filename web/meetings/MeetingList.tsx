/** The list screen: upcoming meetings from the host, the starter, recent meetings and the brief. */
import { useEffect, useMemo, useState } from "preact/hooks";
import type { Meeting } from "../core/records";
import { Icon } from "../shell/icons";
import type { CaptureArgs } from "./captureArgs";
import { meetingApi, type MeetingApi } from "./meetingApi";
import { defaultMeetingTitle, formatMeetingDate, hostUpcoming, relativeStartLabel, upcomingMeetings, type UpcomingMeeting } from "./meetingFormat";
import { MeetingTemplates } from "./meetingRecords";
import { MeetingBriefPanel } from "./MeetingBriefPanel";

export interface MeetingListProps {
  onStart: (args: CaptureArgs) => void;
  onResume: (meeting: Meeting) => void;
  onOpenPost: (meeting: Meeting) => void;
  api?: Pick<MeetingApi, "listMeetings" | "getMeetingBrief">;
}

type ListState = { phase: "loading" } | { phase: "failed" } | { phase: "ready"; meetings: Meeting[] };

/** The start arguments from the starter's choices, or from an upcoming entry when one is given. */
export function captureArgsFor(
  starter: { title: string; template: string; source: CaptureArgs["source"] },
  entry?: UpcomingMeeting,
  now: number = Date.now(),
): CaptureArgs {
  if (entry) {
    const args: CaptureArgs = { title: (entry.title || starter.title).trim() || defaultMeetingTitle(now), source: "dual", template: starter.template };
    if (entry.attendees.length > 0) args.attendees = entry.attendees;
    if (entry.project_id) args.project_id = entry.project_id;
    return args;
  }
  return { title: starter.title.trim() || defaultMeetingTitle(now), source: starter.source, template: starter.template };
}

export function MeetingList({ onStart, onResume, onOpenPost, api = meetingApi }: MeetingListProps) {
  const [list, setList] = useState<ListState>({ phase: "loading" });
  const [loads, setLoads] = useState(0);
  const [title, setTitle] = useState("");
  const [template, setTemplate] = useState("default");
  const [source, setSource] = useState<CaptureArgs["source"]>("dual");
  const [briefShown, setBriefShown] = useState(false);
  const upcoming = useMemo(() => upcomingMeetings(hostUpcoming()), []);

  useEffect(() => {
    let live = true;
    setList({ phase: "loading" });
    api.listMeetings().then(
      (meetings) => live && setList({ phase: "ready", meetings }),
      () => live && setList({ phase: "failed" }),
    );
    return () => {
      live = false;
    };
  }, [loads, api]);

  const reload = () => setLoads((n) => n + 1);
  const start = (entry?: UpcomingMeeting) => onStart(captureArgsFor({ title, template, source }, entry));

  return (
    <div class="dm-list">
      <div class="dm-list-main">
        <h1 class="dm-list-h">Meetings</h1>
        <p class="dm-lede">Capture both sides of a call — no bot. qUELVo transcribes live and drafts the note.</p>

        {upcoming.length > 0 && (
          <section aria-label="Upcoming">
            <h2 class="dm-section-h">
              <Icon name="calendar" size={14} glow={false} /> Upcoming
            </h2>
            {upcoming.map((entry) => (
              <div class="dm-up-row" key={entry.id} data-upcoming={entry.id}>
                <div class="dm-up-main">
                  <div class="dm-row-title" title={entry.title}>{entry.title}</div>
                  <div class="dm-row-meta">
                    {relativeStartLabel(entry.start)}
                    {entry.people > 0 && ` · ${entry.people} people`}
                  </div>
                </div>
                <button type="button" class="dm-btn dm-btn--primary" onClick={() => start(entry)}>
                  <Icon name="mic" size={15} /> Start capture
                </button>
              </div>
            ))}
          </section>
        )}

        <section class="dm-starter" aria-label="Start a capture">
          <input
            class="dm-input dm-title-input"
            type="text"
            aria-label="Meeting title"
            placeholder={defaultMeetingTitle()}
            value={title}
            onInput={(e) => setTitle(e.currentTarget.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter" && !e.isComposing) {
                e.preventDefault();
                start();
              }
            }}
          />
          <div class="dm-field">
            <span class="dm-field-label">Template</span>
            <div class="dm-chips" role="group" aria-label="Template">
              {MeetingTemplates.map((t) => (
                <button
                  type="button"
                  key={t.id}
                  class={`dm-chip${template === t.id ? " is-on" : ""}`}
                  title={t.hint}
                  aria-pressed={template === t.id}
                  onClick={() => setTemplate(t.id)}
                >
                  {t.label}
                </button>
              ))}
            </div>
          </div>
          <div class="dm-field">
            <span class="dm-field-label">Capture</span>
            <div class="dm-seg" role="group" aria-label="Capture">
              <button type="button" class={source === "dual" ? "is-on" : ""} aria-pressed={source === "dual"} title="Mic + system/tab audio — captures both sides of a call" onClick={() => setSource("dual")}>
                <Icon name="speaker" size={14} glow={false} /> Both sides
              </button>
              <button type="button" class={source === "mic" ? "is-on" : ""} aria-pressed={source === "mic"} title="Microphone only — for in-person meetings" onClick={() => setSource("mic")}>
                <Icon name="mic" size={14} glow={false} /> Mic only
              </button>
            </div>
          </div>
          <div class="dm-starter-actions">
            <button type="button" class="dm-btn dm-btn--primary dm-btn--lg" onClick={() => start()}>
              <Icon name="mic" size={16} /> Start capture
            </button>
            <button type="button" class={`dm-btn dm-btn--ghost${briefShown ? " is-on" : ""}`} aria-expanded={briefShown} aria-controls="dm-brief-rail" onClick={() => setBriefShown((b) => !b)}>
              <Icon name="clipboard" size={15} glow={false} /> {briefShown ? "Hide brief" : "Prepare with a brief"}
            </button>
          </div>
          <p class="dm-privacy">
            <Icon name="lock" size={13} glow={false} /> Audio is transcribed live and never stored or uploaded — only the transcript text is saved.
          </p>
        </section>

        <section aria-label="Recent" aria-busy={list.phase === "loading"}>
          <h2 class="dm-section-h dm-recent-h">
            Recent
            {list.phase !== "loading" && (
              <button type="button" class="dm-linkbtn" onClick={reload}>
                Refresh
              </button>
            )}
          </h2>
          {list.phase === "loading" && [0, 1, 2].map((i) => <div key={i} class="dm-skel dm-skel--row" />)}
          {list.phase === "failed" && (
            <div class="dm-empty" role="alert">
              <Icon name="alert" size={20} glow={false} />
              <span>
                Couldn't load your meetings.{" "}
                <button type="button" class="dm-linkbtn" onClick={reload}>
                  Try again
                </button>
              </span>
            </div>
          )}
          {list.phase === "ready" && list.meetings.length === 0 && (
            <div class="dm-empty">
              <Icon name="mic" size={20} glow={false} />
              <strong>No meetings yet</strong>
              <span>Start a capture above — qUELVo transcribes live and drafts the note for you.</span>
            </div>
          )}
          {list.phase === "ready" &&
            list.meetings.map((m) => <MeetingRow key={m.id} meeting={m} onOpen={() => (m.status === "live" ? onResume(m) : onOpenPost(m))} />)}
        </section>
      </div>
      {briefShown && (
        <aside id="dm-brief-rail" class="dm-brief-rail" aria-label="Meeting brief">
          <MeetingBriefPanel title={title} attendees="" project="" api={api} />
        </aside>
      )}
    </div>
  );
}

function MeetingRow({ meeting, onOpen }: { meeting: Meeting; onOpen: () => void }) {
  const date = formatMeetingDate(meeting.date);
  const minutes = meeting.duration_min ?? 0;
  const meta = [date, minutes > 0 ? `${Math.round(minutes)} min` : ""].filter((t) => t !== "").join(" · ");
  return (
    <button type="button" class="dm-row" data-meeting={meeting.id} onClick={onOpen}>
      <span class="dm-row-main">
        <span class="dm-row-title" title={meeting.title || "Untitled meeting"}>{meeting.title || "Untitled meeting"}</span>
        <span class="dm-row-meta">{meta}</span>
      </span>
      {meeting.status === "live" ? (
        <span class="dm-badge dm-badge--live">
          <span class="dm-rec-dot" aria-hidden="true" /> Live
        </span>
      ) : meeting.enhanced ? (
        <span class="dm-badge dm-badge--done">
          <Icon name="check" size={12} glow={false} /> Note ready
        </span>
      ) : (
        <span class="dm-badge">Transcript</span>
      )}
      <Icon name="chevron" size={16} glow={false} />
    </button>
  );
}
