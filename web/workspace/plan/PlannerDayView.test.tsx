// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { signal } from "@preact/signals";
import { render } from "preact";
import { act } from "preact/test-utils";
import { ready, type Loaded } from "../../core/loaded";
import { PlannerDayView } from "./PlannerDayView";
import type { PlannerPage } from "./plannerStore";
import type { PlanStore } from "./planStore";
import type { PlanToasts } from "./planToast";

/** A day page that takes every edit at once, as the store does before the write is sent. */
function fakeStore(text: string) {
  const state = signal<Loaded<string>>(ready(text));
  const page: PlannerPage = {
    date: "2026-03-04",
    state,
    load: async () => true,
    async edit(change) {
      const shown = state.value.state === "ready" ? state.value.value : "";
      const next = change(shown);
      if (next === shown) return "unchanged";
      state.value = ready(next);
      return "saved";
    },
  };
  const store = {
    now: () => new Date("2026-03-04T09:00:00"),
    steps: signal({ state: "loading" }),
    planner: { page: () => page },
  } as unknown as PlanStore;
  const undos: (() => void)[] = [];
  const toasts = { notify: () => undefined, notifyUndo: (_msg: string, undo: () => void) => undos.push(undo) } as unknown as PlanToasts;
  return { store, toasts, state, undos };
}

describe("PlannerDayView: the focus follows a moved item", () => {
  let host: HTMLElement;
  beforeEach(() => {
    host = document.body.appendChild(document.createElement("div"));
  });
  afterEach(() => {
    render(null, host);
    host.remove();
  });

  const rowButton = (text: string, label: string, nth = 0) =>
    [...host.querySelectorAll<HTMLElement>(".pl3-dayrow")].filter((row) => row.textContent?.includes(text))[nth]!.querySelector<HTMLElement>(`button[aria-label^="${label}"]`)!;

  async function press(button: HTMLElement) {
    button.focus();
    await act(async () => button.click());
  }

  it("to its new place, and a move that changed nothing leaves no focus to follow later", async () => {
    const { store, toasts } = fakeStore("# Plan\n\n- [ ] First\n- [ ] Same\n- [ ] Same\n- [ ] Last\n");
    await act(async () => render(<PlannerDayView store={store} toasts={toasts} />, host));

    const shown = () => [...host.querySelectorAll(".pl3-dayrow__text")].map((el) => el.textContent);
    await press(rowButton("First", "Move down"));
    expect(shown()).toEqual(["Same", "First", "Same", "Last"]);
    expect(document.activeElement).toBe(rowButton("First", "Move down"));
    await press(rowButton("First", "Move up"));
    expect(shown()).toEqual(["First", "Same", "Same", "Last"]);
    expect(document.activeElement).toBe(rowButton("First", "Move up"));

    // Two equal lines swapped: the page stays as it was, and the next change keeps the focus where it is.
    await press(rowButton("Same", "Move down"));
    await press(rowButton("Last", "Mark done"));
    expect(document.activeElement).toBe(rowButton("Last", "Mark not done"));
  });

  it("after a delete to the item that took its place, then the last, then the field to add one; after Undo to the restored item", async () => {
    const { store, toasts, undos } = fakeStore("# Plan\n\n- [ ] First\n- [ ] Second\n- [ ] Third\n");
    await act(async () => render(<PlannerDayView store={store} toasts={toasts} />, host));
    const deleteOf = (text: string) => rowButton(text, "Delete");

    await press(deleteOf("First"));
    expect(document.activeElement).toBe(deleteOf("Second"));
    await press(deleteOf("Third"));
    expect(document.activeElement).toBe(deleteOf("Second"));

    // Undo pressed from the toast: the button goes, the restored item takes the focus.
    document.body.focus();
    await act(async () => undos.at(-1)!());
    expect(document.activeElement).toBe(deleteOf("Third"));

    await press(deleteOf("Second"));
    await press(deleteOf("Third"));
    expect(document.activeElement).toBe(host.querySelector(".pl3-compose input"));
  });

  it("names every row button after its item", async () => {
    const { store, toasts } = fakeStore("# Plan\n\n- [ ] Send the deck\n- [x] Book the room\n");
    await act(async () => render(<PlannerDayView store={store} toasts={toasts} />, host));
    const names = [...host.querySelectorAll(".pl3-dayrow")].map((row) => [...row.querySelectorAll("button")].map((b) => b.getAttribute("aria-label")));
    expect(names).toEqual([
      ["Mark done: Send the deck", "Move up: Send the deck", "Move down: Send the deck", "Delete: Send the deck"],
      ["Mark not done: Book the room", "Move up: Book the room", "Move down: Book the room", "Delete: Book the room"],
    ]);
  });
});
