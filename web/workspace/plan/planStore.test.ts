import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "../../core/api";
import type { NextStepItem } from "../../core/records";
import { createPlanStore, nextStepKey, type PlanDeps } from "./planStore";
import { createPlanToasts } from "./planToast";
import { deferred, flushMicrotasks as flush } from "../testing";

function fakeDeps(overrides: Partial<PlanDeps> = {}): PlanDeps & { pages: Map<string, string>; writes: Array<[string, string]> } {
  const pages = new Map<string, string>();
  const writes: Array<[string, string]> = [];
  return {
    pages,
    writes,
    getNextSteps: async () => ({ groups: [{ label: "a.md", items: [A, A2, NOLINE1, NOLINE2] }] }),
    patchNextStep: async () => ({ ok: true }),
    getRisks: async () => ({ risks: [{ id: "r1", title: "Slip", severity: "high", acked: false }] }),
    patchRisk: async () => ({ ok: true }),
    createNote: async () => ({ path: "notes/plan/x.md" }),
    read: async (date) => pages.get(date) ?? "",
    write: async (date, text) => {
      writes.push([date, text]);
      pages.set(date, text);
    },
    now: () => new Date("2026-12-14T19:00:00Z"),
    ...overrides,
  };
}

const A: NextStepItem = { source: "a.md", line: 3, text: "Call Ana", checked: false, project: "atlas" };
const A2: NextStepItem = { ...A, text: "Call Ana (copy of the line in another group)" };
const NOLINE1: NextStepItem = { source: "a.md", text: "first", checked: false };
const NOLINE2: NextStepItem = { source: "a.md", text: "second", checked: false };

function itemsOf(store: ReturnType<typeof createPlanStore>) {
  const steps = store.steps.value;
  if (steps.state !== "ready") throw new Error("not loaded");
  return steps.value.groups.flatMap((g) => g.items);
}

describe("next steps", () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] }));
  afterEach(() => vi.useRealTimers());

  it("an item without a line is keyed by its text and toggles only itself", async () => {
    expect(nextStepKey(NOLINE1)).not.toBe(nextStepKey(NOLINE2));
    const store = createPlanStore(fakeDeps(), createPlanToasts());
    await store.loadSteps();
    await store.setChecked(NOLINE1, true);
    expect(itemsOf(store).map((i) => i.checked)).toEqual([false, false, true, false]);
    await store.setChecked(A, true);
    expect(itemsOf(store).map((i) => i.checked)).toEqual([true, true, true, false]);
  });

  it("a failure reverts and says so, but a late failure never reverts a newer toggle", async () => {
    const answers = [deferred(), deferred()];
    let call = 0;
    const toasts = createPlanToasts();
    const store = createPlanStore(fakeDeps({ patchNextStep: () => answers[call++]!.promise }), toasts);
    await store.loadSteps();
    const first = store.setChecked(A, true);
    const second = store.setChecked({ ...A, checked: true }, false);
    answers[1]!.resolve({ ok: true });
    await second;
    answers[0]!.reject(new Error("boom"));
    await first;
    expect(itemsOf(store)[0]!.checked).toBe(false);
    expect(toasts.current.value?.kind).not.toBe("error");
  });

  it("a failed tick alone goes back and shows the error toast", async () => {
    const toasts = createPlanToasts();
    const store = createPlanStore(fakeDeps({ patchNextStep: async () => Promise.reject(new ApiError(500, "x")) }), toasts);
    await store.loadSteps();
    await store.setChecked(A, true);
    expect(itemsOf(store)[0]!.checked).toBe(false);
    expect(toasts.current.value).toMatchObject({ msg: "Couldn't update — reverted", kind: "error" });
  });

  it("Undo sends the opposite value once and shows no second toast", async () => {
    const patch = vi.fn(async () => ({ ok: true }));
    const toasts = createPlanToasts();
    const store = createPlanStore(fakeDeps({ patchNextStep: patch }), toasts);
    await store.loadSteps();
    await store.setChecked(A, true);
    expect(toasts.current.value?.msg).toBe("Marked done");
    const shown = toasts.current.value!.id;
    toasts.undo();
    await flush();
    expect(patch.mock.calls.map((c) => (c as unknown[])[0])).toEqual([
      { source: "a.md", line: 3, checked: true },
      { source: "a.md", line: 3, checked: false },
    ]);
    expect(toasts.current.value).toBeNull();
    expect(shown).toBe(1);
    expect(itemsOf(store)[0]!.checked).toBe(false);
  });

  it("a reply for an older load is dropped", async () => {
    const answers = [deferred(), deferred()];
    let call = 0;
    const store = createPlanStore(fakeDeps({ getNextSteps: () => answers[call++]!.promise }), createPlanToasts());
    const older = store.loadSteps();
    const newer = store.loadSteps();
    answers[1]!.resolve({ groups: [{ label: "new", items: [] }] });
    await newer;
    answers[0]!.resolve({ groups: [{ label: "old", items: [] }] });
    await older;
    expect(store.steps.value).toEqual({ state: "ready", value: { groups: [{ label: "new", items: [] }] } });
  });
});

describe("risks", () => {
  it("a 501 hides the risks; another failure only shows the error", async () => {
    const store = createPlanStore(fakeDeps({ getRisks: async () => Promise.reject(new ApiError(501, "no")) }), createPlanToasts());
    await store.loadRisks();
    expect(store.risksAvailable.value).toBe(false);
    const other = createPlanStore(fakeDeps({ getRisks: async () => Promise.reject(new ApiError(500, "no")) }), createPlanToasts());
    await other.loadRisks();
    expect(other.risksAvailable.value).toBe(true);
    expect(other.risks.value.state).toBe("failed");
  });

  it("acknowledging is optimistic and reverted on failure", async () => {
    const toasts = createPlanToasts();
    const store = createPlanStore(fakeDeps({ patchRisk: async () => Promise.reject(new Error("x")) }), toasts);
    await store.loadRisks();
    const risk = store.risks.value.state === "ready" ? store.risks.value.value[0]! : null;
    const pending = store.setAcked(risk!, true);
    expect(store.risks.value.state === "ready" && store.risks.value.value[0]!.acked).toBe(true);
    await pending;
    expect(store.risks.value.state === "ready" && store.risks.value.value[0]!.acked).toBe(false);
    expect(toasts.current.value?.msg).toBe("Couldn't update — reverted");
  });
});

describe("add to today", () => {
  it("reads today's UTC page, starts a blank one from the template and appends", async () => {
    const deps = fakeDeps();
    const toasts = createPlanToasts();
    const store = createPlanStore(deps, toasts);
    expect(await store.addToToday("Call  Ana", "a.md")).toBe(true);
    expect(deps.writes).toEqual([["2026-12-14", "# Plan — 2026-12-14\n- [ ] Call Ana  (a.md)\n"]]);
    expect(toasts.current.value?.msg).toBe("Added to today");
  });

  it("a failed read writes nothing", async () => {
    const deps = fakeDeps({ read: async () => Promise.reject(new Error("down")) });
    const toasts = createPlanToasts();
    const store = createPlanStore(deps, toasts);
    expect(await store.addToToday("x")).toBe(false);
    expect(deps.writes).toEqual([]);
    expect(toasts.current.value?.msg).toBe("Couldn't add to today");
  });
});
