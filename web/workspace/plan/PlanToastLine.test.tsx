// @vitest-environment jsdom
import { afterEach, expect, it, vi } from "vitest";
import { render } from "preact";
import { PlanToastLine } from "./PlanView";
import { createPlanToasts } from "./planToast";
import { viewCovered } from "../../shell/viewCover";

afterEach(() => {
  render(null, document.body);
});

it("takes Control+Z pressed as soon as the Undo toast is drawn, and not from a text field", async () => {
  const toasts = createPlanToasts();
  render(<PlanToastLine toasts={toasts} />, document.body);
  const undo = vi.fn();
  const press = (target: EventTarget) => target.dispatchEvent(new KeyboardEvent("keydown", { key: "z", ctrlKey: true, bubbles: true }));

  const field = document.body.appendChild(document.createElement("input"));
  toasts.notifyUndo("Marked done", undo);
  // The signal redraws in a microtask; the key comes right after, before any frame.
  await vi.waitFor(() => expect(document.querySelector(".w3-toast__undo")).not.toBeNull(), { interval: 0 });
  press(field);
  expect(undo).not.toHaveBeenCalled();
  // Nor while the canvas lies over the Plan: the key belongs to what has the focus there.
  viewCovered.value = true;
  press(document.body);
  expect(undo).not.toHaveBeenCalled();
  viewCovered.value = false;
  press(document.body);
  expect(undo).toHaveBeenCalledTimes(1);
  expect(toasts.current.value).toBeNull();
  toasts.dispose();
});

it("gives the focus back to the item the change was made on when Undo is pressed (Enter on the button)", async () => {
  const toasts = createPlanToasts();
  render(<PlanToastLine toasts={toasts} />, document.body);
  const item = document.body.appendChild(document.createElement("button"));
  item.focus();
  const undo = vi.fn();
  toasts.notifyUndo("Marked done", undo);
  await vi.waitFor(() => expect(document.querySelector(".w3-toast__undo")).not.toBeNull(), { interval: 0 });
  const button = document.querySelector<HTMLButtonElement>(".w3-toast__undo")!;
  button.focus();
  button.click();
  await vi.waitFor(() => expect(document.querySelector(".w3-toast__undo")).toBeNull(), { interval: 0 });
  expect(undo).toHaveBeenCalledTimes(1);
  expect(document.activeElement).toBe(item);
  toasts.dispose();
});

it("announces the message alone, with the Undo button outside the region", async () => {
  const toasts = createPlanToasts();
  render(<PlanToastLine toasts={toasts} />, document.body);
  toasts.notifyUndo("Marked done", () => undefined);
  await vi.waitFor(() => expect(document.querySelector(".w3-toast__undo")).not.toBeNull(), { interval: 0 });
  const region = document.querySelector("[aria-live]")!;
  expect(region.textContent).toBe("Marked done");
  expect(region.contains(document.querySelector(".w3-toast__undo"))).toBe(false);
  toasts.dispose();
});
