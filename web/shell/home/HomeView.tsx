/**
 * The home dashboard: the morning brief with its counts, and the cards for
 * today's plan, meetings, risks and the week. Every text from the service is
 * rendered as plain text.
 */
import type { ComponentChildren } from "preact";
import { useEffect } from "preact/hooks";
import { navigate } from "../../core/router";
import { ToneColors, ToneTextColors, cardStyle, dot, hairline, plainButton, type Style } from "../styles";
import {
  briefChips,
  briefSentence,
  dashboardCounts,
  meetingRow,
  openSteps,
  riskRow,
  shortDate,
} from "./dashboard";
import { homeMeetings, homeRisks, homeSessions, homeSteps, loadDashboard } from "./stores";

const noteStyle: Style = { fontSize: "13px", color: "var(--faint)", margin: "6px 4px" };
const rowStyle: Style = {
  ...plainButton,
  width: "100%",
  gap: "12px",
  padding: "11px 4px",
  borderTop: hairline,
};
const subStyle: Style = { fontSize: "11px", color: "var(--faint)" };

function Card(props: { title: string; action?: ComponentChildren; children: ComponentChildren; testId: string }) {
  return (
    <section style={{ ...cardStyle, minWidth: 0 }} data-home-card={props.testId}>
      <div
        style={{
          display: "flex",
          justifyContent: "space-between",
          alignItems: "center",
          fontSize: "12.5px",
          fontWeight: 600,
          marginBottom: "8px",
        }}
      >
        <span>{props.title}</span>
        {props.action}
      </div>
      {props.children}
    </section>
  );
}

/** `name`, when given, says where the link goes where the shown label alone ("Open") does not. */
function LinkAction(props: { label: string; route: string; name?: string }) {
  return (
    <button type="button" class="zu-linkbtn" aria-label={props.name} onClick={() => navigate(props.route)}>
      {props.label}
    </button>
  );
}

function Note(props: { children: ComponentChildren }) {
  return <p style={noteStyle}>{props.children}</p>;
}

/** Loading note, empty note, or the rows, depending on what has arrived. */
function rowsOrNote<T>(items: T[] | null, loading: string, empty: string, row: (item: T, index: number) => ComponentChildren) {
  if (items === null) return <Note>{loading}</Note>;
  if (items.length === 0) return <Note>{empty}</Note>;
  return <div>{items.map(row)}</div>;
}

function Figure(props: { value: number; label: string }) {
  return (
    <div>
      <div style={{ fontSize: "32px", fontWeight: 700, letterSpacing: "-.02em", lineHeight: 1.1 }}>{props.value}</div>
      <div style={subStyle}>{props.label}</div>
    </div>
  );
}

export function HomeView() {
  useEffect(() => {
    loadDashboard();
  }, []);

  const data = {
    steps: homeSteps.value,
    risks: homeRisks.value,
    meetings: homeMeetings.value,
    sessions: homeSessions.value,
  };
  const counts = dashboardCounts(data);
  const now = new Date();
  const pieces = briefSentence(counts, now.getHours(), data.steps !== null);
  const open = data.steps === null ? null : openSteps(data.steps).slice(0, 5);

  return (
    <div class="zu-home" style={{ padding: "24px 30px 40px" }} data-view="home">
      <section
        style={{ border: hairline, borderRadius: "18px", padding: "22px 24px", background: "var(--chip)", marginBottom: "16px" }}
        data-home-card="brief"
      >
        <div
          style={{
            fontFamily: "var(--font-mono)",
            fontSize: "10.5px",
            letterSpacing: ".16em",
            textTransform: "uppercase",
            color: "var(--acc-fg)",
            marginBottom: "10px",
          }}
        >
          Morning brief · {shortDate(now)}
        </div>
        <p
          data-home-brief
          style={{
            fontFamily: "var(--font-display)",
            fontSize: "28px",
            lineHeight: 1.28,
            letterSpacing: "-.01em",
            maxWidth: "58ch",
            margin: 0,
          }}
        >
          {pieces.map((piece, i) =>
            piece.tone ? (
              <span key={i} style={{ color: ToneTextColors[piece.tone] }}>
                {piece.text}
              </span>
            ) : (
              piece.text
            ),
          )}
        </p>
        <div style={{ display: "flex", flexWrap: "wrap", gap: "8px", marginTop: "16px" }}>
          {briefChips(counts).map((chip) => (
            <button
              type="button"
              key={chip.label}
              onClick={() => navigate(chip.route)}
              style={{
                ...plainButton,
                gap: "7px",
                padding: "7px 13px",
                borderRadius: "9px",
                background: "var(--chip2)",
                fontSize: "12px",
                fontWeight: 500,
                color: "var(--fg)",
              }}
            >
              <span style={dot(6, ToneColors[chip.dot])} />
              {chip.label}
            </button>
          ))}
        </div>
      </section>

      <div class="zu-home-grid">
        <Card title="Today's Plan" action={<LinkAction label="Open" name="Open Plan" route="/plan" />} testId="plan">
          {rowsOrNote(open, "Loading your next steps…", "Nothing open. Open Plan to block your day.", (step, i) => (
            <button type="button" key={i} style={rowStyle} onClick={() => navigate("/plan")}>
              <span style={{ width: "18px", height: "18px", borderRadius: "6px", border: "1.5px solid var(--hair2)", flex: "none" }} />
              <span class="zu-clamp" title={step.text} style={{ flex: 1, fontSize: "13.5px", minWidth: 0 }}>
                {step.text}
              </span>
              <span style={subStyle}>{step.due}</span>
            </button>
          ))}
        </Card>

        <Card title="Upcoming Meetings" action={<LinkAction label="Open" name="Open Meetings" route="/meetings" />} testId="meetings">
          {rowsOrNote(data.meetings?.slice(0, 4) ?? null, "Loading…", "Capture a meeting with one click.", (meeting, i) => {
            const row = meetingRow(meeting);
            return (
              <button type="button" key={i} style={rowStyle} onClick={() => navigate("/meetings")}>
                <span style={{ width: "58px", flex: "none", fontFamily: "var(--font-mono)", fontSize: "12px", color: "var(--acc-fg)" }}>
                  {row.time}
                </span>
                <span style={{ flex: 1, minWidth: 0 }}>
                  <span class="zu-clamp" title={row.title} style={{ fontSize: "13px", fontWeight: 500 }}>
                    {row.title}
                  </span>
                  <span class="zu-clamp zu-clamp--1" title={row.people || undefined} style={subStyle}>
                    {row.people}
                  </span>
                </span>
              </button>
            );
          })}
        </Card>

        <Card
          title="Open Risks"
          testId="risks"
          action={
            counts.criticalRisks > 0 ? (
              <span style={{ color: "var(--danger)", fontWeight: 600 }}>{counts.criticalRisks} critical</span>
            ) : undefined
          }
        >
          {rowsOrNote(data.risks?.slice(0, 4) ?? null, "Loading…", "No active risks logged.", (risk, i) => {
            const row = riskRow(risk);
            const color = row.critical ? "var(--danger)" : "var(--warn)";
            return (
              <button type="button" key={i} style={rowStyle} onClick={() => navigate("/plan")}>
                <span style={{ ...dot(8, color), boxShadow: `0 0 8px ${color}` }} />
                <span style={{ flex: 1, minWidth: 0 }}>
                  <span class="zu-clamp" title={row.title} style={{ fontSize: "13px", fontWeight: 500 }}>
                    {row.title}
                  </span>
                  <span style={{ ...subStyle, display: "block" }}>{row.severity}</span>
                </span>
              </button>
            );
          })}
        </Card>

        <Card title="This week" action={<LinkAction label="Reports" route="/reports" />} testId="week">
          <div style={{ display: "flex", gap: "22px", padding: "8px 4px 6px" }}>
            <Figure value={counts.openSteps} label="open steps" />
            <Figure value={counts.sessions} label="sessions" />
            <Figure value={counts.risks} label="risks" />
          </div>
        </Card>
      </div>
    </div>
  );
}
