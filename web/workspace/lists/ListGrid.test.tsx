// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { ListGrid } from "./ListGrid";
import type { ListDocument } from "./listFile";

const doc: ListDocument = {
  title: "Trips",
  columns: [
    { name: "Name", type: "text" },
    { name: "Done", type: "checkbox" },
  ],
  rows: [
    ["Oslo", "false"],
    ["Rome", "true"],
  ],
  body: "",
};

describe("ListGrid: the keyboard's way out of the grid", () => {
  let host: HTMLElement;
  const onCommit = vi.fn();
  beforeEach(async () => {
    host = document.body.appendChild(document.createElement("div"));
    await act(() =>
      render(
        <>
          <button id="before">Column</button>
          <ListGrid
            doc={doc}
            shown={[0, 1]}
            widths={[170, 90]}
            sort={null}
            filter=""
            onSort={() => undefined}
            onEditColumn={() => undefined}
            onMoveColumn={() => undefined}
            onResize={() => undefined}
            onCommit={onCommit}
          />
          <button id="after">Add row</button>
        </>,
        host,
      ),
    );
  });
  afterEach(() => {
    render(null, host);
    host.remove();
    onCommit.mockReset();
  });

  const cell = (address: string) => host.querySelector<HTMLElement>(`[data-cell="${address}"]`)!;
  const grid = () => host.querySelector<HTMLElement>(".ls3-gridwrap")!;
  async function press(key: string, shiftKey = false): Promise<boolean> {
    const target = document.activeElement as HTMLElement;
    const event = new KeyboardEvent("keydown", { key, shiftKey, bubbles: true, cancelable: true });
    await act(() => void target.dispatchEvent(event));
    return event.defaultPrevented;
  }

  it.each([
    ["a text cell", "0:0"],
    ["a checkbox cell", "1:1"],
  ])("Escape in %s leaves it to the grid, from where Tab goes past the grid, Shift+Tab before it and Enter back in", async (_label, address) => {
    cell(address).focus();
    if (address === "0:0") {
      (cell(address) as HTMLInputElement).value = "Typed";
      await act(() => void cell(address).dispatchEvent(new Event("input", { bubbles: true })));
    }
    await press("Escape");
    expect(document.activeElement).toBe(grid());
    expect(onCommit).not.toHaveBeenCalled();

    expect(await press("Tab")).toBe(true);
    expect(document.activeElement).toBe(host.querySelector("#after"));

    grid().focus();
    expect(await press("Tab", true)).toBe(true);
    expect(document.activeElement).toBe(host.querySelector("#before"));

    grid().focus();
    await press("Enter");
    expect(document.activeElement).toBe(cell(address));
  });

  it("Tab inside the grid still stops at its edges", async () => {
    cell("1:1").focus();
    await press("Tab");
    expect(document.activeElement).toBe(cell("1:1"));
  });
});
