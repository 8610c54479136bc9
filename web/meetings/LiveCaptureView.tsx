/**
 * The live capture screen: the permission card while the capture starts (or could not), then
 * the top bar with clock and controls, the status row with the level meter, the live
 * transcript, the notes and the brief drawer. The model is liveSession.ts; the clock, the meter
 * and the transcript read their own signals, so the screen itself re-renders only when its
 * phase or controls change.
 */
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { memo } from "preact/compat";
import { isMobileContainer, speechRecognitionAvailable } from "../assistant/voice";
import { Icon } from "../shell/icons";
import { useFocusIfDropped } from "../shell/keyboardFocus";
import { announcementOf, useSettledAnnouncement } from "../shell/kit/settledAnnouncement";
import type { LiveCaptureProps } from "./captureArgs";
import { MeetingBriefPanel } from "./MeetingBriefPanel";
import { meetingApi } from "./meetingApi";
import type { TranscriptSegment } from "./meetingRecords";
import { captureStatusLabel, formatClock, notesSaveText, spokenLine, statusDotKind, unsentText } from "./live/liveFormat";
import { createLiveSession, type LiveSession, type LiveSessionDeps } from "./live/liveSession";

const PRIVACY_LINE = "Audio is transcribed live and never stored or uploaded — only the transcript text is saved.";
const NO_RECOGNISER_NOTE =
  "This window has no speech recognition, so no live transcript can be made here. Your notes are still saved; open qUELVo in a browser with speech recognition for a transcript.";

export function LiveCaptureView(props: LiveCaptureProps & { deps?: Partial<LiveSessionDeps> }) {
  const latestProps = useRef(props);
  latestProps.current = props;
  const [session] = useState<LiveSession>(() =>
    createLiveSession(props.args, {
      api: meetingApi,
      ...props.deps,
      onDone: (id, result) => latestProps.current.onDone(id, result),
      onLeave: () => latestProps.current.onLeave(),
    }),
  );
  useEffect(() => {
    void session.start();
    return () => session.release();
  }, [session]);

  const phase = session.phase.value;
  if (phase === "requesting" || phase === "denied") return <PermissionCard session={session} />;
  return <LiveScreen session={session} />;
}

function PermissionCard({ session }: { session: LiveSession }) {
  const denied = session.phase.value === "denied";
  const focusRef = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (denied) focusRef.current?.focus();
  }, [denied]);
  return (
    <div class="dm-perm">
      <div class="dm-perm-card" role={denied ? "alert" : "status"}>
        <div class={`dm-perm-ico${denied ? " dm-perm-ico--err" : ""}`}>
          <Icon name={denied ? "alert" : "mic"} size={30} glow={false} />
        </div>
        {denied ? (
          <>
            <h2 class="dm-perm-h">Capture couldn't start</h2>
            <p class="dm-perm-text">{session.failureText.value}</p>
            <div class="dm-perm-actions">
              <button ref={focusRef} type="button" class="dm-btn dm-btn--primary" onClick={() => void session.start()}>
                Try again
              </button>
              <button type="button" class="dm-btn" onClick={session.leave}>
                Back to meetings
              </button>
            </div>
          </>
        ) : (
          <>
            <h2 class="dm-perm-h">Setting up capture…</h2>
            <p class="dm-perm-text">
              {session.args.source === "mic"
                ? "Grant the microphone."
                : `Grant the microphone and, when prompted, choose the tab or screen whose audio you want to capture ("Them").`}
            </p>
            <p class="dm-perm-wait">
              <span class="dm-spin" aria-hidden="true" /> Waiting for permissions…
            </p>
            <p class="dm-privacy">
              <Icon name="lock" size={14} glow={false} /> {PRIVACY_LINE}
            </p>
          </>
        )}
      </div>
    </div>
  );
}

function Clock({ session }: { session: LiveSession }) {
  const paused = session.paused.value;
  return (
    <span class={`dm-clock${paused ? " is-paused" : ""}`} aria-label="Elapsed time">
      {session.recording.value && <span class="dm-rec-dot" aria-hidden="true" />}
      {formatClock(session.elapsed.value)}
    </span>
  );
}

function LevelMeter({ session }: { session: LiveSession }) {
  const on = session.phase.value === "live" && !session.paused.value;
  const width = on ? Math.round(Math.min(1, Math.max(0, session.level.value)) * 100) : 0;
  return (
    <span class="dm-level" role="meter" aria-label="Audio level" aria-valuemin={0} aria-valuemax={100} aria-valuenow={width}>
      <span class="dm-level-fill" style={{ width: `${width}%` }} />
    </span>
  );
}

function LiveScreen({ session }: { session: LiveSession }) {
  const processing = session.phase.value === "processing";
  const paused = session.paused.value;
  const ended = session.captureEnded.value;
  const sources = session.sources.value;
  const status = session.status.value;
  const error = session.errorText.value;
  const unsent = unsentText(session.unsent.value);
  const refused = session.refused.value;
  const refusedText = refused === 0 ? "" : refused === 1 ? "1 transcript line was refused" : `${refused} transcript lines were refused`;
  const said = useSettledAnnouncement(announcementOf([captureStatusLabel(status, paused), unsent, refusedText, error ?? ""]));
  const noRecogniser = !speechRecognitionAvailable() && !isMobileContainer();
  const args = session.args;
  const titleRef = useRef<HTMLDivElement>(null);
  useFocusIfDropped(titleRef);
  return (
    <div class="dm-live">
      <div class="dm-live-top">
        <button type="button" class="dm-iconbtn dm-leave" title="Leave" aria-label="Leave" onClick={session.leave}>
          <Icon name="chevron" size={18} glow={false} class="dm-back-ico" />
        </button>
        <div class="dm-live-title-wrap">
          <div ref={titleRef} class="dm-live-title" title={args.title} tabIndex={-1}>
            {args.title}
          </div>
          <div class="dm-src-tags">
            <span class="dm-src-tag is-on">
              <Icon name="mic" size={12} glow={false} /> Me
            </span>
            <span class={`dm-src-tag ${sources.system ? "is-on" : "is-off"}`}>
              <Icon name="speaker" size={12} glow={false} /> {sources.system ? "Them (system)" : "Them (unavailable)"}
            </span>
          </div>
        </div>
        <div class="dm-live-actions">
          <Clock session={session} />
          <button
            type="button"
            class={`dm-btn dm-btn--ghost${session.briefShown.value ? " is-on" : ""}`}
            aria-expanded={session.briefShown.value}
            aria-controls="dm-live-brief"
            onClick={() => (session.briefShown.value = !session.briefShown.value)}
          >
            <Icon name="clipboard" size={15} glow={false} /> Brief
          </button>
          <button type="button" class="dm-btn dm-pause" disabled={processing || ended} onClick={session.togglePause}>
            <Icon name={paused ? "play" : "pause"} size={15} glow={false} /> {paused ? "Resume" : "Pause"}
          </button>
          <button type="button" class="dm-btn dm-btn--primary dm-stop" disabled={processing} onClick={() => void session.stopAndEnhance()}>
            {processing ? (
              <>
                <span class="dm-spin" aria-hidden="true" /> Enhancing…
              </>
            ) : (
              <>
                <Icon name="stop" size={15} /> Stop &amp; enhance
              </>
            )}
          </button>
        </div>
      </div>
      {/* The row changes with every line in flight; the region beside it says the status once it settles. */}
      <div class="zu-live" role="status" aria-live="polite" aria-atomic="true">
        {said}
      </div>
      <div class="dm-live-status">
        <span class={`dm-status-dot dm-status-dot--${statusDotKind(status, paused)}`} aria-hidden="true" />
        <span class="dm-status-label">{captureStatusLabel(status, paused)}</span>
        <LevelMeter session={session} />
        {unsent && <span class="dm-unsent">{unsent}</span>}
        {refused > 0 && <span class="dm-unsent dm-unsent--refused">{refusedText}</span>}
        {error && (
          <span class="dm-status-err">
            <Icon name="alert" size={14} glow={false} /> {error}
          </span>
        )}
      </div>
      {noRecogniser && <p class="dm-live-note">{NO_RECOGNISER_NOTE}</p>}
      <div class="dm-live-body">
        <div class="dm-cols">
          <section class="dm-col dm-col--transcript" aria-label="Live transcript">
            <div class="dm-col-head">
              <h3 class="dm-col-title">
                <Icon name="waveform" size={14} glow={false} /> Live transcript
              </h3>
              <div class="dm-seg dm-speaker" role="group" title="Label who is speaking — tags the transcript">
                {(["Me", "Them"] as const).map((label) => (
                  <button key={label} type="button" class={session.speaker.value === label ? "is-on" : ""} aria-pressed={session.speaker.value === label} onClick={() => session.setSpeaker(label)}>
                    {label}
                  </button>
                ))}
              </div>
            </div>
            <Transcript session={session} />
            <TranscriptAnnouncer session={session} />
          </section>
          <NotesColumn session={session} />
        </div>
        {session.briefShown.value && (
          <aside id="dm-live-brief" class="dm-brief-drawer" aria-label="Meeting brief">
            <MeetingBriefPanel title={args.title} attendees={(args.attendees ?? []).join(", ")} project={args.project_id ?? ""} />
          </aside>
        )}
      </div>
    </div>
  );
}

/** A run of finished lines; a full chunk's array never changes, so it never re-renders. */
const TranscriptChunk = memo(function TranscriptChunk({ lines }: { lines: readonly TranscriptSegment[] }) {
  return (
    <div class="dm-seg-chunk">
      {lines.map((line, i) => {
        const who = line.speaker === "Them" ? "them" : "me";
        return (
          <div key={i} class={`dm-seg-line dm-seg-line--${who}`}>
            <span class="dm-seg-speaker">{line.speaker}</span>
            <span class="zu-live">: </span>
            <span class="dm-seg-text">{line.text}</span>
          </div>
        );
      })}
    </div>
  );
});

function Interim({ session }: { session: LiveSession }) {
  const text = session.transcript.interim.value;
  return text ? <div class="dm-seg-line dm-seg-line--interim">{text}</div> : null;
}

/**
 * Says each finished line heard here once, with its speaker apart ("Me: …"); the running text
 * of an utterance and the shown transcript, which redraw as words arrive, are not live.
 */
function TranscriptAnnouncer({ session }: { session: LiveSession }) {
  const { from, lines } = session.transcript.recentHeard.value;
  return (
    <div class="zu-live" role="log" aria-live="polite" aria-relevant="additions" aria-label="Transcript lines">
      {lines.map((line, i) => (
        <div key={from + i}>{spokenLine(line)}</div>
      ))}
    </div>
  );
}

function Transcript({ session }: { session: LiveSession }) {
  const { chunks, count, interim } = session.transcript;
  const box = useRef<HTMLDivElement>(null);
  const total = count.value;
  const partial = interim.value;
  useLayoutEffect(() => {
    const el = box.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [total, partial]);
  return (
    <div class="dm-transcript" ref={box}>
      {total === 0 && !partial ? (
        <div class="dm-transcript-empty">
          <Icon name="waveform" size={22} glow={false} />
          <span>Transcript will appear here as people speak.</span>
        </div>
      ) : (
        <>
          {chunks.value.map((lines, i) => (
            <TranscriptChunk key={i} lines={lines} />
          ))}
          <Interim session={session} />
        </>
      )}
    </div>
  );
}

function NotesColumn({ session }: { session: LiveSession }) {
  const load = session.notesLoad.value;
  const save = session.notesSave.value;
  return (
    <section class="dm-col dm-col--notes" aria-label="Your notes">
      <div class="dm-col-head">
        <h3 class="dm-col-title">
          <Icon name="edit" size={14} glow={false} /> Your notes
        </h3>
        <span class={`dm-notes-save dm-notes-save--${save}`} role="status">
          {notesSaveText(save)}
        </span>
      </div>
      {load === "loading" && <p class="dm-notes-load">Loading your notes…</p>}
      {load === "failed" && (
        <p class="dm-notes-load dm-notes-load--failed">
          <Icon name="alert" size={14} glow={false} /> Couldn't load your earlier notes.{" "}
          <button type="button" class="dm-linkbtn" onClick={() => void session.retryNotes()}>
            Try again
          </button>
        </p>
      )}
      <textarea
        class="dm-notes"
        aria-label="Your notes"
        placeholder="Jot bullets, decisions, follow-ups…  These + the transcript become the enhanced note."
        value={session.notes.value}
        readOnly={load !== "ready"}
        onInput={(e) => session.editNotes((e.currentTarget as HTMLTextAreaElement).value)}
      />
      <p class="dm-privacy dm-notes-lock">
        <Icon name="lock" size={13} glow={false} /> Audio is never stored — only transcript text and your notes are saved.
      </p>
    </section>
  );
}
