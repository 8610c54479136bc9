/** Risks mode: filter chips, severity cards, acknowledgement and the risk drawer. */
import { useEffect, useState } from "preact/hooks";
import type { Risk } from "../../core/records";
import { openDocument } from "../../assistant/openDocument";
import { capitalize, humanizeKey, itemActionName } from "../../shell/kit/text";
import { DetailDrawer, EmptyState, ErrorState, SkeletonRows } from "../kit/pageKit";
import { normalizeSeverity, severityColor, severityGlyph, type Severity } from "../kit/severity";
import { riskNote } from "./planNotes";
import { filterRisks, riskProjects, type RiskFilter } from "./riskFilters";
import type { PlanModeProps } from "./PlanView";

const LEVELS: Severity[] = ["critical", "high", "medium", "low"];

function riskMeta(risk: Risk): string {
  return [capitalize(normalizeSeverity(risk.severity)), risk.project ? humanizeKey(risk.project) : "", risk.owner ?? ""].filter((part) => part !== "").join(" · ");
}

function SeverityLine({ severity }: { severity: string }) {
  return (
    <span class="pl3-sev" style={{ color: severityColor(severity) }}>
      {severityGlyph(severity)} {capitalize(normalizeSeverity(severity))}
    </span>
  );
}

export function RisksPanel({ store }: PlanModeProps) {
  const [filter, setFilter] = useState<RiskFilter>({ severity: null, project: null });
  const [openId, setOpenId] = useState<string | null>(null);
  useEffect(() => {
    void store.loadRisks();
  }, [store]);

  const loaded = store.risks.value;
  if (loaded.state === "failed") return <ErrorState title="Couldn't load risks." message={loaded.message} />;
  if (loaded.state === "loading") return <SkeletonRows n={5} />;
  const risks = loaded.value;
  if (risks.length === 0) {
    return (
      <EmptyState glyph="✓" title="No risks recorded">
        <p>You're clear — nothing needs acknowledgement.</p>
      </EmptyState>
    );
  }
  const shown = filterRisks(risks, filter);
  const open = risks.find((risk) => risk.id === openId);

  return (
    <div class="pl3-risks">
      <div class="w3-chiprow">
        <button type="button" class={filter.severity === null ? "w3-chip is-on" : "w3-chip"} onClick={() => setFilter({ ...filter, severity: null })}>
          All severities
        </button>
        {LEVELS.map((level) => (
          <button
            key={level}
            type="button"
            class={filter.severity === level ? "w3-chip is-on" : "w3-chip"}
            onClick={() => setFilter({ ...filter, severity: filter.severity === level ? null : level })}
          >
            <span style={{ color: severityColor(level) }}>{severityGlyph(level)}</span> {capitalize(level)}
          </button>
        ))}
        {riskProjects(risks).map((project) => (
          <button
            key={project}
            type="button"
            class={filter.project === project ? "w3-chip is-on" : "w3-chip"}
            onClick={() => setFilter({ ...filter, project: filter.project === project ? null : project })}
          >
            {humanizeKey(project)}
          </button>
        ))}
      </div>
      {shown.length === 0 ? (
        <EmptyState small title="No risks match these filters." />
      ) : (
        <div class="pl3-riskgrid">
          {shown.map((risk) => (
            <article key={risk.id} class={risk.acked ? "w3-card pl3-risk is-acked" : "w3-card pl3-risk"} style={{ borderLeftColor: severityColor(risk.severity) }}>
              <div class="pl3-risk__top">
                <SeverityLine severity={risk.severity} />
                <span class="w3-spacer" />
                <button
                  type="button"
                  class={risk.acked ? "w3-check w3-check--sm is-on" : "w3-check w3-check--sm"}
                  title={risk.acked ? "Acknowledged" : "Acknowledge"}
                  aria-label={itemActionName(risk.acked ? "Acknowledged" : "Acknowledge", risk.title)}
                  onClick={() => void store.setAcked(risk, !risk.acked)}
                />
              </div>
              <button type="button" class="pl3-risk__title" onClick={() => setOpenId(risk.id)}>
                {risk.title}
              </button>
              <div class="w3-chips">
                {risk.project && <span class="w3-tag">{humanizeKey(risk.project)}</span>}
                {risk.status && <span class="w3-tag w3-tag--soft">{capitalize(risk.status)}</span>}
              </div>
            </article>
          ))}
        </div>
      )}
      {open && (
        <DetailDrawer
          title={open.title}
          meta={riskMeta(open)}
          fields={[
            { label: "Description", text: open.description ?? "" },
            { label: "Mitigation", text: open.mitigation ?? "" },
            { label: "Contingency", text: open.contingency ?? "" },
            { label: "Trigger", text: open.trigger ?? "" },
          ]}
          onClose={() => setOpenId(null)}
          actions={[
            { label: open.acked ? "Un-acknowledge" : "Acknowledge risk", primary: true, run: () => void store.setAcked(open, !open.acked) },
            { label: "Create linked note", run: () => void store.createLinkedNote(riskNote(open)) },
            { label: "Add to today", run: () => void store.addToToday(open.title, open.source) },
            ...(open.source ? [{ label: "Open source file", run: () => openDocument(open.source!) }] : []),
          ]}
        />
      )}
    </div>
  );
}
