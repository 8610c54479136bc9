// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AMBIENT_IDLE_MS, ambientMotion, ambientMotionAllowed, startAmbientMotion } from "./ambientMotion";

describe("decorative motion", () => {
  let hidden: boolean;
  let focused: boolean;
  let reduced: { matches: boolean; listeners: Array<() => void> };
  let stop: () => void;

  beforeEach(() => {
    vi.useFakeTimers();
    hidden = false;
    focused = true;
    reduced = { matches: false, listeners: [] };
    Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (hidden ? "hidden" : "visible") });
    vi.spyOn(document, "hasFocus").mockImplementation(() => focused);
    vi.stubGlobal("matchMedia", () => ({
      get matches() {
        return reduced.matches;
      },
      addEventListener: (_: string, listener: () => void) => reduced.listeners.push(listener),
      removeEventListener: () => undefined,
    }));
    stop = startAmbientMotion(window);
  });
  afterEach(() => {
    stop();
    vi.useRealTimers();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  const motion = () => [ambientMotion.value, document.documentElement.dataset["motion"]];

  it("runs only while shown, focused, recently used, not typed in and not asked to reduce motion", () => {
    const watched = { hidden: false, focused: true, idle: false, typing: false, reducedMotion: false };
    expect(
      [
        watched,
        { ...watched, hidden: true },
        { ...watched, focused: false },
        { ...watched, idle: true },
        { ...watched, typing: true },
        { ...watched, reducedMotion: true },
      ].map(ambientMotionAllowed),
    ).toEqual([true, false, false, false, false, false]);
  });

  it("rests while someone types and moves again with the pointer", () => {
    window.dispatchEvent(new KeyboardEvent("keydown"));
    expect(motion()).toEqual([false, "still"]);
    window.dispatchEvent(new KeyboardEvent("keydown"));
    vi.advanceTimersByTime(AMBIENT_IDLE_MS / 2);
    expect(motion()).toEqual([false, "still"]);
    window.dispatchEvent(new Event("pointermove"));
    expect(motion()).toEqual([true, "on"]);
    // Typing counts as use: the quiet period starts at the last key.
    window.dispatchEvent(new KeyboardEvent("keydown"));
    vi.advanceTimersByTime(AMBIENT_IDLE_MS - 1000);
    window.dispatchEvent(new Event("pointermove"));
    vi.advanceTimersByTime(1500);
    expect(motion()).toEqual([true, "on"]);
  });

  it("rests after a quiet while, and the next input wakes it; moving input keeps it going", () => {
    expect(motion()).toEqual([true, "on"]);
    vi.advanceTimersByTime(AMBIENT_IDLE_MS - 1000);
    window.dispatchEvent(new Event("pointermove"));
    vi.advanceTimersByTime(1500);
    expect(motion()).toEqual([true, "on"]);
    vi.advanceTimersByTime(AMBIENT_IDLE_MS);
    expect(motion()).toEqual([false, "still"]);
    window.dispatchEvent(new Event("pointerdown"));
    expect(motion()).toEqual([true, "on"]);
    vi.advanceTimersByTime(AMBIENT_IDLE_MS);
    expect(motion()).toEqual([false, "still"]);
  });

  it.each([
    ["the page is hidden", () => ((hidden = true), document.dispatchEvent(new Event("visibilitychange"))),
      () => ((hidden = false), document.dispatchEvent(new Event("visibilitychange")))],
    ["the window loses the focus", () => ((focused = false), window.dispatchEvent(new Event("blur"))),
      () => ((focused = true), window.dispatchEvent(new Event("focus")))],
    ["reduced motion is asked for", () => ((reduced.matches = true), reduced.listeners.forEach((l) => l())),
      () => ((reduced.matches = false), reduced.listeners.forEach((l) => l()))],
  ])("stops while %s and runs again after", (_case, away, back) => {
    away();
    expect(motion()).toEqual([false, "still"]);
    back();
    expect(motion()).toEqual([true, "on"]);
  });

  it("a window shown again after a long absence moves again at once", () => {
    hidden = true;
    document.dispatchEvent(new Event("visibilitychange"));
    vi.advanceTimersByTime(AMBIENT_IDLE_MS * 3);
    hidden = false;
    document.dispatchEvent(new Event("visibilitychange"));
    expect(motion()).toEqual([true, "on"]);
  });
});
