/** What the service knows from earlier meetings: their notes, open next steps and risks. */
import { useEffect, useState } from "preact/hooks";
import { openDocument } from "../assistant/openDocument";
import { Icon } from "../shell/icons";
import { meetingApi, type MeetingApi } from "./meetingApi";
import { normalizeNotePath, type MeetingBrief } from "./meetingRecords";

export interface MeetingBriefPanelProps {
  title: string;
  attendees: string;
  project: string;
  api?: Pick<MeetingApi, "getMeetingBrief">;
}

type BriefState = { phase: "loading" } | { phase: "failed" } | { phase: "ready"; brief: MeetingBrief | null };

export function MeetingBriefPanel({ title, attendees, project, api = meetingApi }: MeetingBriefPanelProps) {
  const [state, setState] = useState<BriefState>({ phase: "loading" });
  const [retry, setRetry] = useState(0);

  useEffect(() => {
    // Each load has its own liveness: a newer load or the panel going away retires it.
    let live = true;
    setState({ phase: "loading" });
    api.getMeetingBrief(title, attendees, project).then(
      (brief) => live && setState({ phase: "ready", brief }),
      () => live && setState({ phase: "failed" }),
    );
    return () => {
      live = false;
    };
  }, [title, attendees, project, retry, api]);

  return (
    <div class="dm-brief" aria-busy={state.phase === "loading"}>
      <h2 class="dm-brief-h">
        <Icon name="clipboard" size={16} glow={false} /> Meeting brief
      </h2>
      {state.phase === "loading" && [0, 1, 2].map((i) => <div key={i} class="dm-skel dm-skel--card" />)}
      {state.phase === "failed" && (
        <div class="dm-empty dm-empty--sm" role="alert">
          <Icon name="alert" size={18} glow={false} />
          <span>Couldn't load the brief — you can still start fresh.</span>
          <button type="button" class="dm-linkbtn" onClick={() => setRetry((n) => n + 1)}>
            Try again
          </button>
        </div>
      )}
      {state.phase === "ready" && <BriefBody brief={state.brief} />}
    </div>
  );
}

function BriefBody({ brief }: { brief: MeetingBrief | null }) {
  // A reply without a brief object knows nothing about this meeting: the empty state.
  if (!brief || brief.empty) {
    return (
      <div class="dm-empty dm-empty--sm">
        <Icon name="sparkles" size={18} glow={false} />
        <span>No prior context yet — start fresh.</span>
        <span class="dm-muted">Notes and next steps from this meeting will build the brief for next time.</span>
      </div>
    );
  }
  return (
    <>
      <section class="dm-brief-card">
        <h3 class="dm-brief-card-h">
          <Icon name="calendar" size={14} glow={false} /> Last time
        </h3>
        {brief.prior_meetings.length === 0 ? (
          <p class="dm-muted">No earlier meetings on file.</p>
        ) : (
          brief.prior_meetings.map((m) => (
            <button type="button" key={m.id || m.path} class="dm-brief-prior" title={m.path} disabled={normalizeNotePath(m.path) === ""} onClick={() => openDocument(normalizeNotePath(m.path))}>
              <span class="dm-brief-prior-title">{m.title || "Untitled meeting"}</span>
              {m.summary && <span class="dm-brief-prior-summary">{m.summary}</span>}
              <span class="dm-brief-prior-cta">
                <Icon name="file" size={13} glow={false} /> Open note
              </span>
            </button>
          ))
        )}
      </section>
      <section class="dm-brief-card">
        <h3 class="dm-brief-card-h">
          <Icon name="check-circle" size={14} glow={false} /> Open next steps
        </h3>
        {brief.open_next_steps.length === 0 ? (
          <p class="dm-muted">Nothing outstanding.</p>
        ) : (
          <ul class="dm-brief-steps">
            {brief.open_next_steps.map((s, i) => (
              <li key={i}>
                <span class="dm-brief-dot" aria-hidden="true" />
                <span>
                  {s.text}
                  {s.source && <span class="dm-muted"> · {s.source}</span>}
                </span>
              </li>
            ))}
          </ul>
        )}
      </section>
      <section class="dm-brief-card">
        <h3 class="dm-brief-card-h">
          <Icon name="alert" size={14} glow={false} /> Risks
        </h3>
        {brief.risks.length === 0 ? (
          <p class="dm-muted">No flagged risks.</p>
        ) : (
          <ul class="dm-brief-risks">
            {brief.risks.map((r, i) => (
              <li key={i}>
                {r.title} {r.severity && <span class="dm-sev">{r.severity}</span>}
              </li>
            ))}
          </ul>
        )}
      </section>
    </>
  );
}
