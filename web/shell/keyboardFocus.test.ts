// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { choiceByArrow, keepTabInside, keyName, moveFocusByArrow } from "./keyboardFocus";

let box: HTMLElement;

beforeEach(() => {
  document.body.innerHTML = `<button id="before">before</button>
    <div id="box"><button id="a">a</button><button id="b" disabled>b</button><input id="c"><button id="d">d</button></div>
    <button id="after">after</button>`;
  box = document.getElementById("box")!;
});

function press(key: string, target: HTMLElement, shiftKey = false): { prevented: boolean } {
  // "Unidentified" stands for Shift+Tab as the desktop window's engine reports it: the Tab key's code, no key name.
  const event = new KeyboardEvent("keydown", { key, code: key === "Unidentified" ? "Tab" : "", shiftKey, cancelable: true });
  Object.defineProperty(event, "target", { value: target });
  target.focus();
  const tab = key === "Tab" || key === "Unidentified";
  return { prevented: ((tab ? keepTabInside(event, box) : moveFocusByArrow(event, box, "button:not([disabled]), input")), event.defaultPrevented) };
}

describe("keyboard focus", () => {
  it.each([
    ["ArrowDown", "a", "c"],
    ["ArrowDown", "d", "a"],
    ["ArrowUp", "a", "d"],
    ["ArrowUp", "c", "a"],
    ["Home", "d", "a"],
    ["End", "a", "d"],
  ])("%s from %s moves to %s, wrapping and skipping disabled items", (key, from, to) => {
    expect(press(key, document.getElementById(from)!).prevented).toBe(true);
    expect(document.activeElement?.id).toBe(to);
  });

  it("leaves other keys alone", () => {
    expect(press("a", document.getElementById("a")!).prevented).toBe(false);
    expect(document.activeElement?.id).toBe("a");
  });

  it.each([
    ["Tab", "d", false, "a", true],
    ["Tab", "a", false, "a", false],
    ["Tab", "a", true, "d", true],
    ["Unidentified", "a", true, "d", true],
    ["Unidentified", "c", true, "c", false],
    ["Tab", "before", false, "a", true],
  ])("%s from %s (shift %s) keeps the focus inside: %s", (key, from, shift, to, prevented) => {
    expect(press(key, document.getElementById(from)!, shift).prevented).toBe(prevented);
    // Not prevented means the browser moves on to the next element inside the box itself.
    if (prevented) expect(document.activeElement?.id).toBe(to);
  });

  it.each([
    [{ key: "Tab", code: "Tab" }, "Tab"],
    [{ key: "Unidentified", code: "Tab" }, "Tab"],
    [{ key: "Unidentified", code: "F13" }, "Unidentified"],
    [{ key: "a", code: "KeyA" }, "a"],
  ])("names %o as %s", (event, name) => {
    expect(keyName(event)).toBe(name);
  });

  it("Tab wraps past items that only the arrows reach (tabindex -1)", () => {
    box.insertAdjacentHTML("beforeend", `<button id="e" tabindex="-1">e</button>`);
    expect(press("Tab", document.getElementById("d")!).prevented).toBe(true);
    expect(document.activeElement?.id).toBe("a");
  });
});

describe("choiceByArrow", () => {
  const choices = ["text", "number", "date"] as const;
  // key, focused item → the choice reached (null: no move, or an item that names no choice), the item focused after
  it.each<[string, string, string | null, string]>([
    ["ArrowRight", "text", "number", "number"],
    ["ArrowUp", "text", null, "stale"],
    ["End", "number", null, "stale"],
    ["Home", "stale", "text", "text"],
    ["Enter", "number", null, "number"],
  ])("%s from %s chooses %s", (key, from, chosen, after) => {
    document.body.innerHTML = `<div id="group">${[...choices, "stale"].map((c) => `<button data-choice="${c}" role="radio">${c}</button>`).join("")}</div>`;
    const group = document.getElementById("group")!;
    const item = group.querySelector<HTMLElement>(`[data-choice="${from}"]`)!;
    item.focus();
    const event = new KeyboardEvent("keydown", { key, cancelable: true });
    Object.defineProperties(event, { target: { value: item }, currentTarget: { value: group } });
    expect(choiceByArrow(event, "[role=radio]", choices, { orientation: "both" })).toBe(chosen);
    expect((document.activeElement as HTMLElement).dataset.choice).toBe(after);
  });
});
