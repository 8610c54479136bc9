import type { Citation } from "./chatTypes";
import { dedupeCitations, fileFolder, fileTitle } from "./citations";
import { modelCapabilities, type ModelEntry } from "./models";
import type { AskTurn, ProjectOption } from "./askSession";
import {
  isAlwaysAllowed,
  pendingApprovals,
  removePendingApproval,
  riskClassLabel,
  setAlwaysAllow,
  toolRisk,
  type PendingApproval,
} from "./toolRisk";

export function scopeLabel(projectId: string, projects: ProjectOption[]): string {
  if (projectId === "") return "All projects";
  return projects.find((p) => p.id === projectId)?.name ?? "Project";
}

function ApprovalCard({ entry }: { entry: PendingApproval }) {
  const risk = toolRisk(entry.tool);
  return (
    <div class="ask-approval" data-tool={entry.tool}>
      <span class={`ask-risk ask-risk-${risk.risk}`}>{riskClassLabel(risk.risk)}</span>
      <div class="ask-approval__line">Agent wants to {risk.verb}</div>
      {entry.summary && <div class="ask-approval__summary">{entry.summary}</div>}
      {risk.reversible && <div class="ask-approval__note">Reversible — you can undo this.</div>}
      <div class="ask-approval__actions">
        <button type="button" class="ask-approval__btn" onClick={() => removePendingApproval(entry.id)}>
          Deny
        </button>
        <button type="button" class="ask-approval__btn ask-approval__btn--primary" onClick={() => removePendingApproval(entry.id)}>
          Approve once
        </button>
        <label class="ask-approval__always">
          <input
            type="checkbox"
            checked={isAlwaysAllowed(entry.tool)}
            onChange={(e) => setAlwaysAllow(entry.tool, (e.currentTarget as HTMLInputElement).checked)}
          />
          Always allow
        </label>
      </div>
    </div>
  );
}

export interface ContextPaneProps {
  width: number;
  model: ModelEntry | undefined;
  projectId: string;
  projects: ProjectOption[];
  turns: AskTurn[];
  onHide: () => void;
  onOpenSource: (c: Citation) => void;
}

export function ContextPane({ width, model, projectId, projects, turns, onHide, onOpenSource }: ContextPaneProps) {
  const toolsOn = model ? modelCapabilities(model).tools : false;
  const sources = dedupeCitations(turns.flatMap((t) => t.citations));
  const pending = pendingApprovals.value;
  return (
    <aside class="ask-left" style={{ width: `${width}px` }} aria-label="Context">
      <div class="ask-pane-head">
        <span>Context</span>
        <button type="button" class="ask-icon-btn" title="Hide context" onClick={onHide}>
          ‹
        </button>
      </div>
      <div class="ask-left__body">
        <section class="ask-section">
          <h3 class="ask-section__head">What the agent can see</h3>
          <div class="ask-kv">
            <span>Model</span>
            <span>{model?.name ?? "—"}</span>
          </div>
          <div class="ask-kv">
            <span>Vault tools</span>
            <span class={toolsOn ? "ask-kv__on" : "ask-kv__dim"}>{toolsOn ? "Enabled" : "Chat-only"}</span>
          </div>
          <div class="ask-kv">
            <span>Scope</span>
            <span>{scopeLabel(projectId, projects)}</span>
          </div>
        </section>
        {pending.length > 0 && (
          <section class="ask-section">
            <h3 class="ask-section__head">Awaiting approval</h3>
            {pending.map((p) => (
              <ApprovalCard key={p.id} entry={p} />
            ))}
          </section>
        )}
        <section class="ask-section">
          <h3 class="ask-section__head">
            Sources in this conversation
            {sources.length > 0 && <span class="ask-badge">{sources.length}</span>}
          </h3>
          {sources.length === 0 ? (
            <p class="ask-section__empty">Vault passages the agent cites will appear here.</p>
          ) : (
            <ol class="ask-source-list">
              {sources.map((c, i) => (
                <li key={`${c.path}#${i}`}>
                  <button type="button" class="ask-source-row" onClick={() => onOpenSource(c)}>
                    <span class="ask-source-row__num">{i + 1}</span>
                    <span class="ask-source-row__title">{fileTitle(c.path)}</span>
                    <span class="ask-source-row__folder">{fileFolder(c.path)}</span>
                  </button>
                </li>
              ))}
            </ol>
          )}
        </section>
      </div>
    </aside>
  );
}
