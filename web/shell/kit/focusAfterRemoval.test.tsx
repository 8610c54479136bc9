// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { neighbourAfterRemoval, useFocusAfterRemoval, type RemovalFocus } from "./focusAfterRemoval";

describe("neighbourAfterRemoval", () => {
  it.each([
    // label, before, after, removed → neighbour
    ["the item that took the removed one's place", "abcd", "acd", "b", "c"],
    ["the one before when the last was removed", "abcd", "abc", "d", "c"],
    ["none when the only one was removed", "a", "", "a", null],
    ["past every removed item of a selection", "abcde", "ae", "bcd", "e"],
    ["before a removed run at the end", "abcde", "ab", "cde", "b"],
    ["one that left with it is not taken", "abcd", "ad", "b", "d"],
    ["an item not in the list has no neighbour", "abc", "abc", "x", null],
    ["a list drawn in a new order keeps the old order's neighbour", "abcd", "dca", "b", "c"],
  ] as const)("%s", (_label, before, after, removed, neighbour) => {
    expect(neighbourAfterRemoval([...before], [...after], [...removed])).toBe(neighbour);
  });
});

describe("useFocusAfterRemoval", () => {
  let host: HTMLElement;
  let removal: RemovalFocus<string>;
  function List({ keys }: { keys: string[] }) {
    removal = useFocusAfterRemoval(keys, (key) => host.querySelector<HTMLElement>(key === null ? "#empty" : `[data-key="${key}"]`));
    return (
      <div>
        {keys.map((key) => (
          <button key={key} data-key={key}>
            {key}
          </button>
        ))}
        <button id="empty">New</button>
      </div>
    );
  }
  const show = (keys: string) => act(() => render(<List keys={[...keys]} />, host));
  const item = (key: string) => host.querySelector<HTMLElement>(`[data-key="${key}"]`)!;

  beforeEach(() => {
    host = document.body.appendChild(document.createElement("div"));
  });
  afterEach(() => {
    render(null, host);
    host.remove();
  });

  it("moves the focus to the neighbour once the removed item has left the list, or near the list when none is left", async () => {
    await show("abc");
    item("b").focus();
    removal.expect(["b"]);
    // Still shown (the list is read again first): the focus stays where it is.
    await show("abc");
    expect(document.activeElement).toBe(item("b"));
    await show("ac");
    expect(document.activeElement).toBe(item("c"));

    removal.expect(["c"]);
    await show("a");
    expect(document.activeElement).toBe(item("a"));
    removal.expect(["a"]);
    await show("");
    expect(document.activeElement).toBe(host.querySelector("#empty"));
  });

  it("leaves a focus the person moved elsewhere, and follows nothing once cancelled", async () => {
    const outside = document.body.appendChild(document.createElement("input"));
    await show("abc");
    removal.expect(["b"]);
    outside.focus();
    await show("ac");
    expect(document.activeElement).toBe(outside);

    item("a").focus();
    removal.expect(["a"]);
    removal.cancel();
    await show("c");
    expect(document.activeElement).toBe(document.body);
    outside.remove();
  });
});
