// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { ContextMenu, contextMenuPosition } from "./ContextMenu";

describe("contextMenuPosition", () => {
  const viewport = { width: 1000, height: 800 };
  it.each([
    // three items opened 20px above the bottom: top = height − (3 × 36 + 16)
    [{ x: 100, y: 780, n: 3 }, { left: 100, top: 676 }],
    [{ x: 950, y: 100, n: 1 }, { left: 810, top: 100 }],
    [{ x: 10, y: 10, n: 2 }, { left: 10, top: 10 }],
  ])("%j → %j", ({ x, y, n }, expected) => expect(contextMenuPosition(x, y, n, viewport)).toEqual(expected));
});

describe("ContextMenu", () => {
  let host: HTMLElement;
  beforeEach(() => {
    vi.useFakeTimers();
    host = document.body.appendChild(document.createElement("div"));
  });
  afterEach(() => {
    render(null, host);
    host.remove();
    vi.useRealTimers();
  });

  function open(onClose: () => void, run = vi.fn()) {
    act(() => render(<ContextMenu x={5} y={5} items={[{ label: "Open", icon: "file", run }]} onClose={onClose} />, host));
  }

  it("is not closed by the right-click that opened it, but by the next click outside", () => {
    const onClose = vi.fn();
    // The opening event is still being dispatched when the menu mounts.
    open(onClose);
    window.dispatchEvent(new MouseEvent("contextmenu"));
    expect(onClose).not.toHaveBeenCalled();
    vi.advanceTimersByTime(0);
    document.body.dispatchEvent(new MouseEvent("click", { bubbles: true }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("an item click runs the item without closing through the window", () => {
    const onClose = vi.fn();
    const run = vi.fn();
    open(onClose, run);
    vi.advanceTimersByTime(0);
    host.querySelector<HTMLButtonElement>(".w3-menu button")!.click();
    expect(run).toHaveBeenCalledTimes(1);
    expect(onClose).not.toHaveBeenCalled();
  });

  it.each([
    ["window blur", () => window.dispatchEvent(new FocusEvent("blur"))],
    ["Escape", () => window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }))],
    ["Tab, which would otherwise leave it open behind the focus", () => window.dispatchEvent(new KeyboardEvent("keydown", { key: "Tab" }))],
  ])("closes on %s", (_name, fire) => {
    const onClose = vi.fn();
    open(onClose);
    vi.advanceTimersByTime(0);
    fire();
    expect(onClose).toHaveBeenCalled();
  });

  it("stops listening once removed", () => {
    const onClose = vi.fn();
    open(onClose);
    vi.advanceTimersByTime(0);
    act(() => render(null, host));
    document.body.click();
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe("ContextMenu focus", () => {
  it("Escape gives the focus back to the element that had it", () => {
    vi.useFakeTimers();
    const host = document.body.appendChild(document.createElement("div"));
    const opener = document.body.appendChild(document.createElement("button"));
    opener.focus();
    let shown = true;
    const draw = () =>
      act(() =>
        render(shown ? <ContextMenu x={0} y={0} items={[{ label: "Copy path", icon: "clipboard", run: () => {} }]} onClose={() => { shown = false; draw(); }} /> : null, host),
      );
    draw();
    expect(document.activeElement?.textContent).toContain("Copy path");
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    expect(document.activeElement).toBe(opener);
    host.remove();
    opener.remove();
    vi.useRealTimers();
  });

  it("arrow keys, Home and End move the focus through the items, wrapping", () => {
    const items = ["Open", "Copy path", "Delete"].map((label) => ({ label, icon: "file", run: vi.fn() }));
    const host = document.body.appendChild(document.createElement("div"));
    act(() => render(<ContextMenu x={5} y={5} items={items} onClose={vi.fn()} />, host));
    const focusedLabel = () => (document.activeElement?.textContent ?? "").trim();
    const press = (key: string) => act(() => void document.activeElement!.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true })));
    expect(focusedLabel()).toBe("Open");
    for (const [key, label] of [["ArrowDown", "Copy path"], ["End", "Delete"], ["ArrowDown", "Open"], ["ArrowUp", "Delete"], ["Home", "Open"]] as const) {
      press(key);
      expect(focusedLabel(), key).toBe(label);
    }
    act(() => render(null, host));
    host.remove();
  });
});
