import { memo } from "preact/compat";
import { useEffect, useId, useRef, useState } from "preact/hooks";
import type { Citation, ToolCallStep } from "./chatTypes";
import { AnswerBody } from "./AnswerBody";
import type { AskTurn } from "./askSession";
import { fileTitle, shortenExcerpt } from "./citations";
import { abbreviateDetail, resultCountText, toolStepsLabel } from "./toolStepsText";

export function ToolSteps({ steps }: { steps: ToolCallStep[] }) {
  const [open, setOpen] = useState(false);
  const running = steps.some((s) => s.running);
  return (
    <div class={"ask-tools" + (open ? " is-open" : "")}>
      <button type="button" class="ask-tools-head" aria-expanded={open} onClick={() => setOpen(!open)}>
        <span class={"ask-tools-head__dot" + (running ? " is-running" : "")} />
        <span class="ask-tools-head__label">{toolStepsLabel(steps)}</span>
        <span class="ask-tools-head__caret">▸</span>
      </button>
      {open && (
        <ol class="ask-tools-list">
          {steps.map((s) => {
            const detail = s.detail === undefined ? "" : abbreviateDetail(s.detail);
            return (
              <li key={s.id} class="ask-tools-list__step">
                <span class="ask-tools-list__mark">{s.running ? "◌" : "✓"}</span>
                <span>
                  {s.summary || s.tool}
                  {resultCountText(s.count)}
                </span>
                {detail !== "" && <code class="ask-tools-list__detail">{detail}</code>}
              </li>
            );
          })}
        </ol>
      )}
    </div>
  );
}

function CitationChip({ citation, index, onOpen }: { citation: Citation; index: number; onOpen: (c: Citation) => void }) {
  const title = fileTitle(citation.path);
  // Escape hides the card that hover or focus shows, until the pointer or the focus leaves.
  const [dismissed, setDismissed] = useState(false);
  const [hovered, setHovered] = useState(false);
  const cardId = useId();
  useEffect(() => {
    if (!hovered || dismissed) return;
    // A card shown by hover alone hides on Escape wherever the focus is.
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") setDismissed(true);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [hovered, dismissed]);
  return (
    <span
      class={dismissed ? "ask-cite is-dismissed" : "ask-cite"}
      onKeyDown={(e) => {
        if (e.key !== "Escape" || dismissed) return;
        e.stopPropagation();
        setDismissed(true);
      }}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => {
        setHovered(false);
        setDismissed(false);
      }}
      onFocusOut={(e) => {
        if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setDismissed(false);
      }}
    >
      <button type="button" class="ask-cite__chip" aria-describedby={cardId} onClick={() => onOpen(citation)}>
        <span class="ask-cite__num">{index + 1}</span>
        <span class="ask-cite__title">{title}</span>
      </button>
      <span class="ask-cite__card" id={cardId} role="tooltip">
        <span class="ask-cite__card-title">{title}</span>
        <span class="ask-cite__card-path">
          {citation.path}
          {citation.page !== undefined ? ` · p.${citation.page}` : ""}
        </span>
        {citation.excerpt && <span class="ask-cite__card-excerpt">{shortenExcerpt(citation.excerpt)}</span>}
        <button type="button" class="ask-cite__card-open" onClick={() => onOpen(citation)}>
          Open passage →
        </button>
      </span>
    </span>
  );
}

function CopyButton({ text }: { text: string }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>();
  useEffect(() => () => clearTimeout(timer.current), []);
  const copy = () => {
    const write = navigator.clipboard?.writeText(text);
    if (!write) return;
    write.then(
      () => {
        setCopied(true);
        clearTimeout(timer.current);
        timer.current = setTimeout(() => setCopied(false), 1400);
      },
      () => undefined,
    );
  };
  return (
    <button type="button" class="ask-foot__btn" onClick={copy}>
      {copied ? "Copied" : "Copy"}
    </button>
  );
}

export interface AskAnswerProps {
  turn: AskTurn;
  onOpenSource: (c: Citation) => void;
  onFollowUp: (prompt: string) => void;
}

function AskAnswerView({ turn, onOpenSource, onFollowUp }: AskAnswerProps) {
  const hasText = turn.text !== "";
  return (
    <div class={"ask-turn ask-turn--assistant" + (turn.streaming ? " is-streaming" : "") + (turn.failed ? " is-failed" : "")}>
      {turn.tools.length > 0 && <ToolSteps steps={turn.tools} />}
      {turn.citations.length > 2 && (
        <div class="ask-grounding">
          Grounded in <strong>{turn.citations.length}</strong> vault <span>sources</span>
        </div>
      )}
      {turn.streaming && !hasText && turn.tools.length === 0 ? (
        <div class="ask-skeleton" aria-hidden="true">
          <span />
          <span />
          <span />
        </div>
      ) : (
        <AnswerBody text={turn.text} streaming={turn.streaming} />
      )}
      {!turn.streaming && hasText && turn.citations.length === 0 && (
        <div class="ask-unverified" title="This answer was not grounded in your vault">
          {turn.toolsCapable ? "Unverified — no vault sources cited" : "Unverified — chat-only model, not grounded in your vault"}
        </div>
      )}
      {turn.citations.length > 0 && (
        <div class="ask-sources">
          <div class="ask-sources__head">Sources</div>
          <div class="ask-sources__chips">
            {turn.citations.map((c, i) => (
              <CitationChip key={`${c.path}#${i}`} citation={c} index={i} onOpen={onOpenSource} />
            ))}
          </div>
        </div>
      )}
      {!turn.streaming && hasText && (
        <div class="ask-foot">
          {turn.llmLabel && (
            <span class="ask-foot__model" title="Model that produced this answer">
              {turn.llmLabel}
            </span>
          )}
          <CopyButton text={turn.text} />
          <button type="button" class="ask-foot__btn" onClick={() => window.print()}>
            Print / PDF
          </button>
        </div>
      )}
      {turn.followups.length > 0 && (
        <div class="ask-followups">
          {turn.followups.map((f) => (
            <button key={f} type="button" class="ask-followups__btn" onClick={() => onFollowUp(f)}>
              {f}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

/** Unchanged turns keep their object, so only the streaming answer re-renders per frame. */
export const AskAnswer = memo(AskAnswerView);
