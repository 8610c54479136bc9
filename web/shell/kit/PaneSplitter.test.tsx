// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { PaneSplitter } from "./PaneSplitter";

// jsdom has no PointerEvent; a MouseEvent with the pointer event's name carries clientX.
const pointer = (type: string, clientX: number) => new MouseEvent(type, { clientX, bubbles: true, cancelable: true });

describe("PaneSplitter", () => {
  let host: HTMLElement;
  beforeEach(() => {
    host = document.body.appendChild(document.createElement("div"));
  });
  afterEach(() => {
    render(null, host);
    host.remove();
  });

  function mount(onDrag: (dx: number) => void): HTMLElement {
    act(() => render(<PaneSplitter onDrag={onDrag} />, host));
    return host.querySelector(".w3-split")!;
  }

  it("reports the movement since the previous event and ends on pointer-up", () => {
    const onDrag = vi.fn();
    const split = mount(onDrag);
    act(() => { split.dispatchEvent(pointer("pointerdown", 100)); });
    expect(split.classList.contains("is-drag")).toBe(true);
    window.dispatchEvent(pointer("pointermove", 110));
    window.dispatchEvent(pointer("pointermove", 105));
    act(() => { window.dispatchEvent(pointer("pointerup", 105)); });
    window.dispatchEvent(pointer("pointermove", 200));
    expect(onDrag.mock.calls).toEqual([[10], [-5]]);
    expect(split.classList.contains("is-drag")).toBe(false);
  });

  it.each([
    ["pointer cancel", () => act(() => { window.dispatchEvent(pointer("pointercancel", 0)); })],
    ["unmount", () => act(() => render(null, host))],
  ])("a drag ends on %s", (_name, end) => {
    const onDrag = vi.fn();
    const split = mount(onDrag);
    act(() => { split.dispatchEvent(pointer("pointerdown", 50)); });
    end();
    window.dispatchEvent(pointer("pointermove", 80));
    expect(onDrag).not.toHaveBeenCalled();
  });
});
