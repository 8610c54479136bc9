/**
 * The state and operations of the Plan: next steps with optimistic ticks, risks with
 * optimistic acknowledgement, linked notes and "add to today". Every effect comes in
 * through `PlanDeps`, so tests drive the store with fakes.
 */
import { signal } from "@preact/signals";
import { ApiError } from "../../core/api";
import { failed, failureText, loading, ready, settle, type Loaded } from "../../core/loaded";
import { latestOnly } from "../../core/latest";
import { listFromReply, nextStepsFromReply, riskFromReply, type NextStepItem, type NextStepsReply, type Risk } from "../../core/records";
import type { NoteCreateRequest } from "../notes/notesApi";
import { todayDate } from "./planDates";
import { appendChecklistItem, plannerTemplate } from "./plannerPage";
import { createPlannerStore, type PlannerDeps, type PlannerStore } from "./plannerStore";
import type { PlanToasts } from "./planToast";

export interface PlanDeps extends PlannerDeps {
  getNextSteps(): Promise<unknown>;
  patchNextStep(body: { source: string; line: number | undefined; checked: boolean }): Promise<unknown>;
  getRisks(): Promise<unknown>;
  patchRisk(id: string, body: { acked: boolean }): Promise<unknown>;
  createNote(request: NoteCreateRequest): Promise<unknown>;
  now?(): Date;
}

/**
 * The identity of a next step: its source and line. An item without a line number is
 * known by its source and text instead, so it never shares a key with another item.
 */
export function nextStepKey(item: Pick<NextStepItem, "source" | "line" | "text">): string {
  return item.line !== undefined ? `${item.source}#${item.line}` : `${item.source}#?${item.text}`;
}

export function withChecked(reply: NextStepsReply, key: string, checked: boolean): NextStepsReply {
  return {
    ...reply,
    groups: reply.groups.map((group) => ({
      ...group,
      items: group.items.map((item) => (nextStepKey(item) === key && item.checked !== checked ? { ...item, checked } : item)),
    })),
  };
}

export function withAcked(risks: readonly Risk[], id: string, acked: boolean): Risk[] {
  return risks.map((risk) => (risk.id === id ? { ...risk, acked } : risk));
}

export function createPlanStore(deps: PlanDeps, toasts: PlanToasts) {
  const steps = signal<Loaded<NextStepsReply>>(loading);
  const risks = signal<Loaded<Risk[]>>(loading);
  /** False once the risks can't be had; the Risks tab is hidden then. */
  const risksAvailable = signal(true);
  const planner: PlannerStore = createPlannerStore({ ...deps, onConflict: (message) => toasts.notify(message, "error") });
  const stepLoads = latestOnly();
  const riskLoads = latestOnly();
  // The newest change per item and per risk: a failure reverts only its own, newest change.
  const stepChanges = new Map<string, number>();
  const riskChanges = new Map<string, number>();
  let changeCounter = 0;
  const now = () => deps.now?.() ?? new Date();

  async function loadSteps() {
    const current = stepLoads.begin();
    const loaded = await settle(deps.getNextSteps);
    if (!current()) return;
    steps.value = loaded.state === "ready" ? ready(nextStepsFromReply(loaded.value)) : loaded;
  }

  async function probeRisks() {
    try {
      await deps.getRisks();
    } catch {
      risksAvailable.value = false;
    }
  }

  async function loadRisks() {
    const current = riskLoads.begin();
    risks.value = loading;
    try {
      const reply = await deps.getRisks();
      if (current()) risks.value = ready(listFromReply(reply, "risks", riskFromReply));
    } catch (err) {
      if (!current()) return;
      if (err instanceof ApiError && err.status === 501) risksAvailable.value = false;
      risks.value = failed(failureText(err));
    }
  }

  function applyChecked(key: string, checked: boolean) {
    if (steps.value.state === "ready") steps.value = ready(withChecked(steps.value.value, key, checked));
  }

  async function setChecked(item: NextStepItem, checked: boolean, offerUndo = true) {
    const key = nextStepKey(item);
    const mine = ++changeCounter;
    stepChanges.set(key, mine);
    applyChecked(key, checked);
    try {
      await deps.patchNextStep({ source: item.source, line: item.line, checked });
      if (offerUndo && stepChanges.get(key) === mine) {
        toasts.notifyUndo(checked ? "Marked done" : "Marked not done", () => void setChecked(item, !checked, false));
      }
    } catch {
      if (stepChanges.get(key) !== mine) return;
      applyChecked(key, !checked);
      toasts.notify("Couldn't update — reverted", "error");
    }
  }

  async function setAcked(risk: Risk, acked: boolean, offerUndo = true) {
    const mine = ++changeCounter;
    riskChanges.set(risk.id, mine);
    const apply = (value: boolean) => {
      if (risks.value.state === "ready") risks.value = ready(withAcked(risks.value.value, risk.id, value));
    };
    apply(acked);
    try {
      await deps.patchRisk(risk.id, { acked });
      if (offerUndo && riskChanges.get(risk.id) === mine) {
        toasts.notifyUndo(acked ? "Acknowledged" : "Un-acknowledged", () => void setAcked(risk, !acked, false));
      }
    } catch {
      if (riskChanges.get(risk.id) !== mine) return;
      apply(!acked);
      toasts.notify("Couldn't update — reverted", "error");
    }
  }

  async function createLinkedNote(request: NoteCreateRequest) {
    try {
      await deps.createNote(request);
      toasts.notify("Linked note created", "success");
    } catch {
      toasts.notify("Couldn't create note", "error");
    }
  }

  /** Reads today's page, appends the item and writes the page; false (and the error toast) on any failure. */
  async function addToToday(text: string, source?: string): Promise<boolean> {
    const date = todayDate(now());
    const page = planner.page(date);
    const usable = await page.load();
    const outcome = usable
      ? await page.edit((base) => appendChecklistItem(base.trim() === "" ? plannerTemplate(date) : base, text, source), { revert: true })
      : "unavailable";
    if (outcome === "saved") {
      toasts.notify("Added to today", "success");
      return true;
    }
    toasts.notify("Couldn't add to today", "error");
    return false;
  }

  return { steps, risks, risksAvailable, planner, loadSteps, probeRisks, loadRisks, setChecked, setAcked, createLinkedNote, addToToday, now };
}

export type PlanStore = ReturnType<typeof createPlanStore>;
