/**
 * Reports ("/reports"): sessions per period for a week, month or year, the vault's counts,
 * task completion, the session trend and risks by severity, and below them the AI report card.
 */
import "../../styles/workspace.css";
import "../../styles/reports.css";
import { useEffect, useMemo } from "preact/hooks";
import { capitalize } from "../../shell/kit/text";
import { severityColor } from "../kit/severity";
import { AiReportCard } from "./AiReportCard";
import { SessionBars, SessionTrend } from "./ReportCharts";
import { createReportCard, createReportStats } from "./reportsStore";
import { bucketSessions, completionPercent, ReportWindows, RiskLevels, type ReportWindow } from "./reportStats";

function StatCard({ label, value, sub, accent }: { label: string; value: number | null; sub: string; accent?: boolean }) {
  return (
    <div class="w3-card rp3-card rp3-stat">
      <div class="w3-field__label">{label}</div>
      {value === null ? (
        <div class="w3-skel-num" aria-busy="true" />
      ) : (
        <div class={accent ? "w3-numeral w3-numeral--lg w3-numeral--accent" : "w3-numeral w3-numeral--lg"}>{value}</div>
      )}
      <div class="w3-note">{sub || " "}</div>
    </div>
  );
}

export function ReportsView() {
  const stats = useMemo(() => createReportStats(), []);
  const card = useMemo(() => createReportCard(), []);
  useEffect(() => {
    void stats.load();
  }, [stats]);

  const window = stats.window.value;
  const sessions = stats.sessions.value;
  const buckets = useMemo(() => bucketSessions(sessions, window), [sessions, window]);
  const total = buckets.reduce((sum, b) => sum + b.value, 0);
  const phrase = ReportWindows[window].phrase;
  const tasks = stats.tasks.value;
  const risks = stats.risks.value;
  const riskTotal = risks ? RiskLevels.reduce((sum, level) => sum + risks[level], 0) : 0;
  const riskScale = risks ? Math.max(1, ...RiskLevels.map((level) => risks[level])) : 1;
  const projects = stats.projects.value;

  return (
    <div class="surface w3 rp3">
      <div class="w3-head">
        <div>
          <h1 class="w3-head__title">Reports</h1>
          <div class="w3-head__sub">Live stats grounded on your vault</div>
        </div>
        <span class="w3-spacer" />
        <div class="w3-seg" role="tablist" aria-label="Window">
          {(Object.keys(ReportWindows) as ReportWindow[]).map((key) => (
            <button
              key={key}
              type="button"
              role="tab"
              aria-selected={window === key}
              class={window === key ? "w3-seg__btn is-on" : "w3-seg__btn"}
              onClick={() => (stats.window.value = key)}
            >
              {ReportWindows[key].label}
            </button>
          ))}
        </div>
      </div>

      <section class="w3-card rp3-card rp3-hero">
        <div class="rp3-herohead">
          <div>
            <div class="w3-field__label">Sessions · {phrase}</div>
            <div class="w3-numeral w3-numeral--xl w3-numeral--accent">{total}</div>
          </div>
          <span class={total > 0 ? "w3-tag w3-tag--soft" : "w3-tag"}>{total > 0 ? "active" : "quiet"}</span>
        </div>
        <SessionBars buckets={buckets} />
      </section>

      <div class="rp3-stats">
        <StatCard label="Notes" value={stats.notes.value} sub="in your vault" />
        <StatCard label="Tasks done" value={tasks ? tasks.done : null} sub={tasks ? `${tasks.open} still open` : ""} accent />
        <StatCard label="Sessions" value={sessions.length} sub="all time" />
        <StatCard label="Projects" value={projects.length} sub="active" />
      </div>

      <div class="rp3-pair">
        {tasks && tasks.done + tasks.open > 0 && (
          <section class="w3-card rp3-card">
            <div class="w3-field__label">Task completion</div>
            <div class="w3-numeral w3-numeral--lg">{completionPercent(tasks.done, tasks.open)}%</div>
            <div class="rp3-meter" role="progressbar" aria-label="Task completion" aria-valuenow={completionPercent(tasks.done, tasks.open)} aria-valuemin={0} aria-valuemax={100}>
              <div class="rp3-meter__fill" style={{ width: `${completionPercent(tasks.done, tasks.open)}%` }} />
            </div>
            <div class="w3-note">
              {tasks.done} done · {tasks.open} open
            </div>
          </section>
        )}
        <section class="w3-card rp3-card">
          <div class="w3-field__label">Session trend · {phrase}</div>
          <SessionTrend buckets={buckets} />
        </section>
      </div>

      {risks && riskTotal > 0 && (
        <section class="w3-card rp3-card rp3-risks">
          <div class="w3-cardhead">
            <div class="w3-field__label">Risks by severity</div>
            <span class="w3-spacer" />
            <span class="w3-tag">{riskTotal} total</span>
          </div>
          {RiskLevels.map((level) => (
            <div key={level} class="rp3-riskrow">
              <span class="rp3-risklevel" style={{ color: severityColor(level) }}>
                {capitalize(level)}
              </span>
              <div class="rp3-riskbar">
                <div class="rp3-riskbar__fill" style={{ width: `${Math.round((risks[level] / riskScale) * 100)}%`, background: severityColor(level) }} />
              </div>
              <span class="rp3-riskcount">{risks[level]}</span>
            </div>
          ))}
        </section>
      )}

      <AiReportCard card={card} projects={projects} />
    </div>
  );
}
