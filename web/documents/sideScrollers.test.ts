// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { markSideScrollers } from "./sideScrollers";

/** Gives an element the scroll and client sizes a layout would. */
function sized(el: HTMLElement, scroll: [number, number], client: [number, number]): HTMLElement {
  Object.defineProperty(el, "scrollWidth", { configurable: true, get: () => scroll[0] });
  Object.defineProperty(el, "scrollHeight", { configurable: true, get: () => scroll[1] });
  Object.defineProperty(el, "clientWidth", { configurable: true, get: () => client[0] });
  Object.defineProperty(el, "clientHeight", { configurable: true, get: () => client[1] });
  return el;
}

describe("blocks that scroll on their own take the focus", () => {
  it("marks a wide table, code block and grid viewport, leaves a fitting one and a focusable one of its own alone, and unmarks one that fits again", () => {
    const root = document.createElement("div");
    root.innerHTML = `<table id="wide"></table><pre id="code"></pre><div class="viewer-grid-viewport" id="grid"></div><pre id="fits"></pre><pre id="own" tabindex="-1"></pre>`;
    const byId = (id: string) => root.querySelector<HTMLElement>(`#${id}`)!;
    sized(byId("wide"), [900, 100], [400, 100]);
    sized(byId("code"), [700, 40], [300, 40]);
    sized(byId("grid"), [300, 5000], [300, 600]);
    sized(byId("fits"), [300, 40], [300, 40]);
    sized(byId("own"), [900, 40], [300, 40]);
    markSideScrollers(root);
    const stops = () => ["wide", "code", "grid", "fits", "own"].map((id) => byId(id).tabIndex);
    expect(stops()).toEqual([0, 0, 0, -1, -1]);

    sized(byId("wide"), [400, 100], [400, 100]);
    markSideScrollers(root);
    expect(stops()).toEqual([-1, 0, 0, -1, -1]);
    expect(byId("wide").hasAttribute("tabindex")).toBe(false);
    expect(byId("own").getAttribute("tabindex")).toBe("-1");
  });
});
