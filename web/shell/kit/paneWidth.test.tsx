// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { clampPaneWidth, storedPaneWidth, usePaneWidth } from "./paneWidth";

describe("storedPaneWidth", () => {
  it.each([
    [null, 240],
    ["", 240],
    ["0", 240],
    ["wide", 240],
    ["169", 240],
    ["401", 240],
    ["399.6", 399.6],
    ["300", 300],
  ])("stored %j in 170..400 (default 240) reads %j", (stored, expected) => {
    expect(storedPaneWidth(stored, 240, 170, 400)).toBe(expected);
  });
});

describe("clampPaneWidth", () => {
  it.each([
    [400.4, 400],
    [500, 400],
    [100, 170],
    [250.5, 251],
  ])("%j → %j", (input, expected) => expect(clampPaneWidth(input, 170, 400)).toBe(expected));
});

describe("usePaneWidth", () => {
  afterEach(() => localStorage.clear());

  it("reads once, then rounds, clamps and stores every change", async () => {
    localStorage.setItem("k", "399.6");
    let api: [number, (w: number) => void] = [0, () => {}];
    function Probe() {
      api = usePaneWidth("k", 240, 170, 400);
      return null;
    }
    const host = document.createElement("div");
    render(<Probe />, host);
    expect(api[0]).toBe(399.6);
    await act(() => api[1](api[0] + 0.8));
    expect(api[0]).toBe(400);
    expect(localStorage.getItem("k")).toBe("400");
    localStorage.setItem("k", "200");
    await act(() => api[1](api[0] - 30.2));
    expect(api[0]).toBe(370);
    render(null, host);
  });
});
