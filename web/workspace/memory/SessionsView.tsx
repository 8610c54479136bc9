/**
 * Memory ("/sessions"): work sessions of one scope on a timeline grouped by day, with a
 * search, project chips and a jump to a date, beside the chosen session's transcript and
 * the files and tasks it mentions.
 */
import "../../styles/workspace.css";
import "../../styles/memory.css";
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import type { WorkSession } from "../../core/records";
import { navigate } from "../../core/router";
import { openDocument } from "../../assistant/openDocument";
import { choiceByArrow } from "../../shell/keyboardFocus";
import { humanizeKey } from "../../shell/kit/text";
import { ErrorState } from "../kit/pageKit";
import {
  extractReferences, groupByDay, jumpTarget, keptSelection, nearestDay, referencePath, relativeAge, sessionClock, visibleSessions,
} from "./sessionTimeline";
import { createSessionsStore, SessionScopes, type SessionScope, type SessionsStore } from "./sessionsStore";

const ScopeNames = SessionScopes.map((entry) => entry.scope);

function RailSkeleton() {
  return (
    <div class="mm3-rail" aria-busy="true">
      <div class="w3-skel-line mm3-skel-day" />
      {[0, 1, 2].map((i) => (
        <div key={i} class="mm3-node">
          <span class="mm3-dot" />
          <div class="w3-skel-row" />
        </div>
      ))}
    </div>
  );
}

function TranscriptSkeleton() {
  return (
    <div class="mm3-transcript" aria-busy="true">
      {[0, 1].map((i) => (
        <div key={i} class="mm3-msg">
          <div class="w3-skel-line" />
          <div class="w3-skel-row" />
        </div>
      ))}
    </div>
  );
}

function SessionsEmpty({ scope, filtered }: { scope: SessionScope; filtered: boolean }) {
  if (filtered) {
    return (
      <div class="w3-empty w3-empty--sm">
        <div class="w3-empty__t">No sessions match your search.</div>
      </div>
    );
  }
  const title = scope === "user" ? "No sessions yet" : scope === "project" ? "No project sessions yet" : "No organization sessions yet";
  return (
    <div class="w3-empty w3-empty--sm">
      <div class="w3-empty__glyph" aria-hidden="true">
        ⧗
      </div>
      <div class="w3-empty__t">{title}</div>
      <p>Sessions are captured as you work with your qUELVo.</p>
      {scope === "user" && (
        <button type="button" class="w3-btn w3-btn--primary" onClick={() => navigate("/ask")}>
          Start a chat
        </button>
      )}
    </div>
  );
}

function lastSegment(path: string): string {
  return path.slice(path.lastIndexOf("/") + 1);
}

function SessionDetail({ session, store }: { session: WorkSession; store: SessionsStore }) {
  useEffect(() => {
    void store.loadDetail(session);
  }, [session.id, store]);
  const detail = store.detail.value;
  const messages = detail.state === "ready" ? detail.value : [];
  const refs = extractReferences(messages.map((m) => m.text));
  const meta = [
    relativeAge(session.last_activity_at),
    session.project ? humanizeKey(session.project) : "",
    session.user ?? "",
    session.agent_id ?? "",
  ].filter((part) => part !== "");
  return (
    <div class="mm3-detail">
      <h2 class="mm3-detail__title" title={session.summary || undefined}>
        {(session.summary ?? "").slice(0, 80) || "Session"}
      </h2>
      <div class="w3-note">{meta.join(" · ")}</div>
      {(refs.files.length > 0 || refs.tasks > 0) && (
        <div class="w3-chips mm3-refs">
          {refs.files.map((path) => (
            <button key={path} type="button" class="w3-chip" title={path} onClick={() => openDocument(referencePath(path))}>
              ▦ {lastSegment(path)}
            </button>
          ))}
          {refs.tasks > 0 && (
            <button type="button" class="w3-chip" onClick={() => navigate("/plan")}>
              ✓ {refs.tasks} referenced task{refs.tasks === 1 ? "" : "s"}
            </button>
          )}
        </div>
      )}
      {detail.state === "loading" ? (
        <TranscriptSkeleton />
      ) : messages.length === 0 ? (
        <p class="w3-note">No transcript detail available.</p>
      ) : (
        <div class="mm3-transcript">
          {messages.map((message, i) => (
            <div key={i} class="mm3-msg">
              <div class="mm3-msg__who">
                {message.role || "note"} · {relativeAge(message.ts)}
              </div>
              <div class="mm3-msg__text">{message.text}</div>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}

export function SessionsView() {
  const store = useMemo(() => createSessionsStore(), []);
  const [project, setProject] = useState("");
  const [search, setSearch] = useState("");
  const [jump, setJump] = useState("");
  const [selected, setSelected] = useState<string | null>(null);
  const dayElements = useRef(new Map<string, HTMLElement>());

  const scope = store.scope.value;
  const loaded = store.sessions.value;
  const all = loaded.state === "ready" ? loaded.value : [];
  const sorted = useMemo(() => visibleSessions(all, { project, search }), [all, project, search]);
  const days = useMemo(() => groupByDay(sorted), [sorted]);
  const projects = useMemo(() => [...new Set(all.map((s) => s.project ?? "").filter((p) => p !== ""))].sort(), [all]);
  const current = keptSelection(sorted, selected);
  const session = sorted.find((s) => s.id === current);

  useEffect(() => {
    void store.loadScope("user");
  }, [store]);

  useEffect(() => {
    if (current !== selected) setSelected(current);
  }, [current, selected]);

  function chooseScope(next: SessionScope) {
    setProject("");
    setSearch("");
    setJump("");
    setSelected(null);
    void store.loadScope(next);
  }

  function jumpTo(value: string) {
    setJump(value);
    const target = jumpTarget(value);
    if (!target) return;
    const day = nearestDay(days, target);
    if (day) dayElements.current.get(day.key)?.scrollIntoView({ behavior: "smooth", block: "start" });
  }

  let rail;
  if (loaded.state === "failed") rail = <ErrorState title="Couldn't load sessions." message={loaded.message} />;
  else if (loaded.state === "loading") rail = <RailSkeleton />;
  else if (sorted.length === 0) rail = <SessionsEmpty scope={scope} filtered={search.trim() !== "" || project !== ""} />;
  else {
    rail = (
      <div class="mm3-rail">
        {days.map((day) => (
          <section
            key={day.key}
            class="mm3-day"
            ref={(el) => {
              if (el) dayElements.current.set(day.key, el);
              else dayElements.current.delete(day.key);
            }}
          >
            <div class="mm3-daymark">{day.label}</div>
            {day.items.map((s) => (
              <div key={s.id} class={s.id === current ? "mm3-node is-sel" : "mm3-node"}>
                <span class="mm3-dot" aria-hidden="true" />
                <button type="button" class="mm3-card" aria-pressed={s.id === current} onClick={() => setSelected(s.id)}>
                  <span class="mm3-card__meta">
                    {sessionClock(s)}
                    {(s.message_count ?? 0) > 0 && ` · ${s.message_count} turns`}
                  </span>
                  <span class="mm3-card__summary" title={s.summary || undefined}>
                    {s.summary || s.id || "Session"}
                  </span>
                  <span class="w3-chips">
                    {s.agent_id && <span class="w3-tag">{s.agent_id}</span>}
                    {s.project && <span class="w3-tag">{humanizeKey(s.project)}</span>}
                    {s.rollup !== undefined && s.rollup !== null && s.rollup !== "" && s.rollup !== false && <span class="w3-tag w3-tag--soft">rollup</span>}
                  </span>
                </button>
              </div>
            ))}
          </section>
        ))}
      </div>
    );
  }

  return (
    <div class="surface w3 w3-full mm3">
      <div class="w3-head">
        <div>
          <h1 class="w3-head__title">Sessions</h1>
          {loaded.state === "ready" && (
            <div class="w3-head__sub">
              {sorted.length} session{sorted.length === 1 ? "" : "s"}
            </div>
          )}
        </div>
        <span class="w3-spacer" />
        <div
          class="w3-seg"
          role="tablist"
          aria-label="Scope"
          onKeyDown={(e) => {
            // One Tab stop: the arrows, Home and End move along the scopes and choose the one they reach.
            const reached = choiceByArrow(e, "[role=tab]", ScopeNames, { orientation: "horizontal" });
            if (reached && reached !== scope) chooseScope(reached);
          }}
        >
          {SessionScopes.map((entry) => (
            <button
              key={entry.scope}
              type="button"
              role="tab"
              data-choice={entry.scope}
              tabIndex={scope === entry.scope ? 0 : -1}
              aria-selected={scope === entry.scope}
              class={scope === entry.scope ? "w3-seg__btn is-on" : "w3-seg__btn"}
              onClick={() => chooseScope(entry.scope)}
            >
              {entry.label}
            </button>
          ))}
        </div>
      </div>
      <div class="mm3-grid">
        <div class="mm3-master">
          <div class="w3-toolbar">
            <label class="w3-search">
              <span aria-hidden="true">⌕</span>
              <input placeholder="Search sessions…" aria-label="Search sessions" value={search} onInput={(e) => setSearch(e.currentTarget.value)} />
            </label>
            <input type="date" class="w3-input w3-date" title="Jump to date" aria-label="Jump to date" value={jump} data-empty={jump === "" ? "" : undefined} onChange={(e) => jumpTo(e.currentTarget.value)} />
          </div>
          {scope === "project" && projects.length > 0 && (
            <div class="w3-chiprow">
              <button type="button" class={project === "" ? "w3-chip is-on" : "w3-chip"} onClick={() => setProject("")}>
                All projects
              </button>
              {projects.map((key) => (
                <button key={key} type="button" class={project === key ? "w3-chip is-on" : "w3-chip"} onClick={() => setProject(key)}>
                  {humanizeKey(key)}
                </button>
              ))}
            </div>
          )}
          {rail}
        </div>
        <div class="w3-card mm3-detailpane">
          {session ? (
            <SessionDetail session={session} store={store} />
          ) : (
            <div class="w3-empty w3-empty--sm">
              <div class="w3-empty__glyph" aria-hidden="true">
                ⧗
              </div>
              <div class="w3-empty__t">Select a session</div>
              <p>Its transcript and cited files show here.</p>
            </div>
          )}
        </div>
      </div>
    </div>
  );
}
