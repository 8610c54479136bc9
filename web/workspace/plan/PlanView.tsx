/**
 * Plan ("/plan"): next steps as a list or a board, planner pages as a week timeline or one
 * day, and the risks. The store holds the data and the operations; the modes render it.
 */
import "../../styles/workspace.css";
import "../../styles/plan.css";
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import type { NextStepItem } from "../../core/records";
import { Icon, type IconName } from "../../shell/icons";
import { PlanBoard } from "./PlanBoard";
import { NextStepsList } from "./NextStepsList";
import { PlannerDayView } from "./PlannerDayView";
import { PlanTimeline } from "./PlanTimeline";
import { planApi } from "./planApi";
import { createPlanStore, type PlanStore } from "./planStore";
import { keptPlannerDates } from "./planApi";
import { createPlanToasts, type PlanToast, type PlanToasts } from "./planToast";
import { RisksPanel } from "./RisksPanel";
import { isTypingTarget } from "../../shell/kit/keys";
import { viewKeysAllowed } from "../../shell/viewCover";
import { choiceByArrow, focusDropped } from "../../shell/keyboardFocus";
import { ToastRegion } from "../../shell/kit/ToastRegion";

export type PlanMode = "list" | "board" | "timeline" | "planner" | "risks";

/** Each mode's icon comes from the app's icon set: not every machine has a font with the symbols. */
export const PlanModes: ReadonlyArray<{ mode: PlanMode; label: string; icon: IconName }> = [
  { mode: "list", label: "List", icon: "list" },
  { mode: "board", label: "Board", icon: "grid" },
  { mode: "timeline", label: "Timeline", icon: "timeline" },
  { mode: "planner", label: "Planner", icon: "calendar" },
  { mode: "risks", label: "Risks", icon: "alert" },
];

const PlanModeNames: readonly PlanMode[] = PlanModes.map((entry) => entry.mode);

export interface PlanModeProps {
  store: PlanStore;
  toasts: PlanToasts;
}

export function openCount(items: readonly NextStepItem[]): number {
  return items.filter((item) => !item.checked).length;
}

export function PlanView() {
  const toasts = useMemo(() => createPlanToasts(), []);
  const store = useMemo(() => createPlanStore(planApi, toasts), [toasts]);
  const [chosen, setChosen] = useState<PlanMode>("list");
  // The reads start before the first paint, not a frame later.
  useLayoutEffect(() => {
    void store.loadSteps();
    void store.probeRisks();
    // Pages a closed or reloaded page kept but may not have sent are read, and sent again.
    for (const date of keptPlannerDates()) void store.planner.page(date).load();
    const onHide = () => store.planner.leavePage();
    window.addEventListener("pagehide", onHide);
    return () => {
      window.removeEventListener("pagehide", onHide);
      store.planner.leavePage();
      store.planner.dispose();
      toasts.dispose();
    };
  }, [store, toasts]);

  const risksAvailable = store.risksAvailable.value;
  const mode: PlanMode = chosen === "risks" && !risksAvailable ? "list" : chosen;
  const steps = store.steps.value;
  const items = steps.state === "ready" ? steps.value.groups.flatMap((group) => group.items) : [];
  const props: PlanModeProps = { store, toasts };

  return (
    <div class="surface w3 pl3">
      <div class="w3-head">
        <div>
          <h1 class="w3-head__title">Plan</h1>
          {steps.state === "ready" && (
            <div class="w3-head__sub">
              {openCount(items)} open · {items.length} total
            </div>
          )}
        </div>
        <span class="w3-spacer" />
        <div
          class="w3-seg"
          role="tablist"
          aria-label="Display mode"
          onKeyDown={(e) => {
            // Arrows, Home and End move along the tabs and choose the one they reach.
            const reached = choiceByArrow(e, "[role=tab]", PlanModeNames, { orientation: "horizontal" });
            if (reached) setChosen(reached);
          }}
        >
          {PlanModes.filter((entry) => entry.mode !== "risks" || risksAvailable).map((entry) => (
            <button
              key={entry.mode}
              type="button"
              role="tab"
              data-choice={entry.mode}
              aria-selected={mode === entry.mode}
              tabIndex={mode === entry.mode ? 0 : -1}
              class={mode === entry.mode ? "w3-seg__btn is-on" : "w3-seg__btn"}
              onClick={() => setChosen(entry.mode)}
            >
              <Icon name={entry.icon} size={13} glow={false} class="w3-seg__ico" /> {entry.label}
            </button>
          ))}
        </div>
      </div>
      {mode === "list" && <NextStepsList {...props} />}
      {mode === "board" && <PlanBoard {...props} />}
      {mode === "timeline" && <PlanTimeline {...props} />}
      {mode === "planner" && <PlannerDayView {...props} />}
      {mode === "risks" && <RisksPanel {...props} />}
      <PlanToastLine toasts={toasts} />
    </div>
  );
}

/**
 * The Plan's toast. Its Undo lives only a few seconds, so besides the button it answers
 * Control+Z (Command+Z) from anywhere outside a text field while it is shown.
 */
export function PlanToastLine({ toasts }: { toasts: PlanToasts }) {
  const toast = toasts.current.value;
  const undoable = !!toast?.undo;
  const focusBack = useUndoFocus(toast);
  // Listening from the moment the toast is drawn: a key pressed as soon as it shows is not lost.
  useLayoutEffect(() => {
    if (!undoable) return;
    const onKey = (event: KeyboardEvent) => {
      if (!isUndoKey(event) || isTypingTarget(event.target) || !viewKeysAllowed()) return;
      event.preventDefault();
      toasts.undo();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [undoable, toasts]);
  // The region announces the message alone; the toast that shows it with its Undo button lies
  // outside the region, so the button's label is not read as part of the message.
  return (
    <>
      <ToastRegion>{toast && <span key={toast.id} class="zu-live">{toast.msg}</span>}</ToastRegion>
      {toast && (
        <div key={toast.id} class={`w3-toast w3-toast--${toast.kind}`}>
          <span aria-hidden="true">{toast.msg}</span>
          {toast.undo && (
            <button type="button" class="w3-toast__undo" aria-keyshortcuts="Control+Z" onClick={() => focusBack(() => toasts.undo())}>
              Undo
            </button>
          )}
        </div>
      )}
    </>
  );
}

/**
 * The Undo button goes away with its toast as it is pressed. The focus then returns to the
 * control that had it when the toast appeared (the item the change was made on, which the undo
 * restores), unless the undo itself put it somewhere, as the planner does for a deleted row.
 */
function useUndoFocus(toast: PlanToast | null): (undo: () => void) => void {
  const shownFrom = useRef<HTMLElement | null>(null);
  const pressed = useRef<HTMLElement | null>(null);
  useLayoutEffect(() => {
    const active = document.activeElement;
    if (toast?.undo) shownFrom.current = active instanceof HTMLElement && active !== document.body ? active : null;
  }, [toast?.id]);
  useLayoutEffect(() => {
    const back = pressed.current;
    pressed.current = null;
    if (back?.isConnected && focusDropped(document)) back.focus();
  }, [toast]);
  return (undo) => {
    pressed.current = shownFrom.current;
    undo();
  };
}

/** Control+Z, or Command+Z on a Mac keyboard, without Shift (which is redo). */
export function isUndoKey(event: KeyboardEvent): boolean {
  return (event.ctrlKey || event.metaKey) && !event.shiftKey && !event.altKey && event.key.toLowerCase() === "z";
}
