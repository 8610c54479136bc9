/**
 * The AI report card: scope, template and request, the streamed report rendered as
 * sanitised Markdown (links open outside the app), saving into the vault and printing.
 */
import { Marked } from "marked";
import { useEffect, useLayoutEffect, useMemo, useRef } from "preact/hooks";
import type { Project } from "../../core/records";
import { navigate } from "../../core/router";
import { openDocument } from "../../assistant/openDocument";
import { sanitizeAnswerHtml } from "../../assistant/answerSanitizer";
import { printReport, type ReportCard } from "./reportsStore";
import { ALL_SCOPE, ReportTemplates } from "./reportText";

const reportMarked = new Marked({ gfm: true, breaks: false, async: false });

export function renderReport(text: string): string {
  return sanitizeAnswerHtml(reportMarked.parse(text, { async: false }));
}

/**
 * Where the focus goes once a report asked for from the card is finished (it waits on the
 * Generate button meanwhile): the report's first heading, else the report itself; it stays on
 * the Generate button when nothing came. A focus the person moved elsewhere stays.
 */
function useFocusOnResult(generating: boolean, printRef: { current: HTMLElement | null }, generateRef: { current: HTMLElement | null }) {
  const asked = useRef(false);
  const wasGenerating = useRef(generating);
  useLayoutEffect(() => {
    const finished = wasGenerating.current && !generating;
    wasGenerating.current = generating;
    if (!finished || !asked.current) return;
    asked.current = false;
    const active = document.activeElement;
    if (active && active !== document.body && active !== generateRef.current) return;
    const print = printRef.current;
    const heading = print?.querySelector<HTMLElement>("h1, h2, h3, h4, h5, h6");
    const target = heading ?? (print?.textContent?.trim() ? print : generateRef.current);
    if (target && target !== generateRef.current && !target.hasAttribute("tabindex")) target.tabIndex = -1;
    target?.focus();
  }, [generating]);
  return () => (asked.current = true);
}

export function AiReportCard({ card, projects }: { card: ReportCard; projects: Project[] }) {
  useEffect(() => () => card.abort(), [card]);
  const text = card.text.value;
  const generating = card.generating.value;
  const printRef = useRef<HTMLDivElement>(null);
  const generateRef = useRef<HTMLButtonElement>(null);
  const askForFocus = useFocusOnResult(generating, printRef, generateRef);
  const html = useMemo(() => renderReport(text), [text]);
  const saved = card.savedPath.value;
  const chips = [{ id: ALL_SCOPE, label: "Whole vault" }, ...projects.map((p) => ({ id: p.id, label: p.name || p.id }))];
  const openSaved = () => {
    openDocument(saved);
    navigate("/files");
  };
  return (
    <section class="w3-card rp3-card rp3-ai">
      <div class="w3-cardhead">
        <h2>✦ AI report</h2>
      </div>
      <div class="rp3-field">
        <div class="w3-field__label">Scope</div>
        <div class="w3-chips">
          {chips.map((chip) => (
            <button
              key={chip.id}
              type="button"
              class={card.scope.value === chip.id ? "w3-chip is-on" : "w3-chip"}
              aria-pressed={card.scope.value === chip.id}
              onClick={() => (card.scope.value = chip.id)}
            >
              {chip.label}
            </button>
          ))}
        </div>
      </div>
      <div class="rp3-field">
        <div class="w3-field__label">Template</div>
        <div class="w3-seg">
          {ReportTemplates.map((entry) => (
            <button
              key={entry.template}
              type="button"
              aria-pressed={card.template.value === entry.template}
              class={card.template.value === entry.template ? "w3-seg__btn is-on" : "w3-seg__btn"}
              onClick={() => (card.template.value = entry.template)}
            >
              {entry.label}
            </button>
          ))}
        </div>
      </div>
      {card.template.value === "custom" && (
        <textarea
          class="w3-input w3-textarea"
          aria-label="Report request"
          placeholder="Describe the report you want…"
          value={card.custom.value}
          onInput={(e) => (card.custom.value = e.currentTarget.value)}
        />
      )}
      <div class="rp3-actions">
        <button
          ref={generateRef}
          type="button"
          class="w3-btn w3-btn--primary"
          // Not disabled while generating: a disabled button would drop the focus to the page.
          aria-disabled={generating}
          onClick={() => {
            if (generating) return;
            askForFocus();
            void card.generate(projects);
          }}
        >
          {generating ? "Generating…" : "Generate report"}
        </button>
      </div>
      {card.error.value && (
        <p class="rp3-error" role="alert">
          {card.error.value}
        </p>
      )}
      {/* Said once the streamed report is finished, not while it grows. */}
      <div class="zu-live" role="status" aria-live="polite">
        {generating ? "Generating report…" : text.trim() !== "" && !card.error.value ? "Report ready" : ""}
      </div>
      <div class="rp3-print" ref={printRef} role="region" aria-label="Generated report">
        {generating && text === "" ? (
          <p class="w3-note" aria-busy="true">
            <span class="w3-spin" aria-hidden="true" /> Grounding on your vault…
          </p>
        ) : text !== "" ? (
          <div class="w3-md" dangerouslySetInnerHTML={{ __html: html }} />
        ) : null}
      </div>
      {text.trim() !== "" && !generating && (
        <div class="rp3-actions">
          <button type="button" class="w3-btn w3-btn--primary" onClick={() => void card.save()}>
            Save to vault
          </button>
          <button type="button" class="w3-btn" onClick={() => printReport()}>
            Print / Export
          </button>
        </div>
      )}
      {saved && (
        <div class="rp3-saved">
          <button type="button" class="w3-chip" title={saved} onClick={openSaved}>
            ▦ {saved}
          </button>
          <span class="w3-note">saved · </span>
          <button type="button" class="w3-linkbtn" onClick={openSaved}>
            open in Files
          </button>
        </div>
      )}
    </section>
  );
}
