// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { ambientMotion } from "../../shell/ambientMotion";
import { PresenceOrb } from "./PresenceOrb";

let frames: Map<number, FrameRequestCallback>;
let hidden: boolean;
let observers: Array<{ cb: IntersectionObserverCallback; disconnected: boolean }>;
let root: HTMLDivElement;

beforeEach(() => {
  frames = new Map();
  hidden = false;
  observers = [];
  let next = 1;
  vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => {
    frames.set(next, cb);
    return next++;
  });
  vi.stubGlobal("cancelAnimationFrame", (h: number) => frames.delete(h));
  vi.stubGlobal(
    "IntersectionObserver",
    class {
      entry: { cb: IntersectionObserverCallback; disconnected: boolean };
      constructor(cb: IntersectionObserverCallback) {
        this.entry = { cb, disconnected: false };
        observers.push(this.entry);
      }
      observe() {}
      disconnect() {
        this.entry.disconnected = true;
      }
    },
  );
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (hidden ? "hidden" : "visible") });
  // jsdom has no 2D context: the orb waits for one frame by frame.
  HTMLCanvasElement.prototype.getContext = (() => null) as HTMLCanvasElement["getContext"];
  root = document.createElement("div");
  document.body.append(root);
});

afterEach(() => {
  ambientMotion.value = true;
  render(null, root);
  root.remove();
  vi.unstubAllGlobals();
});

function runFrame(): void {
  const due = [...frames.values()];
  frames.clear();
  for (const cb of due) cb(performance.now());
}

function seen(inView: boolean): void {
  for (const o of observers) if (!o.disconnected) o.cb([{ isIntersecting: inView } as IntersectionObserverEntry], {} as IntersectionObserver);
}

describe("PresenceOrb", () => {
  it("keeps one frame loop while visible, sized by the pixel ratio, and waits for a drawing context", () => {
    vi.stubGlobal("devicePixelRatio", 3);
    act(() => render(<PresenceOrb size={100} state="listening" />, root));
    const canvas = root.querySelector("canvas")!;
    expect(frames.size).toBe(1);
    runFrame();
    runFrame();
    expect(frames.size).toBe(1);
    expect([canvas.width, canvas.height, canvas.style.width]).toEqual([200, 200, "100px"]);
  });

  it.each([
    ["the page is hidden", () => {
      hidden = true;
      document.dispatchEvent(new Event("visibilitychange"));
    }, () => {
      hidden = false;
      document.dispatchEvent(new Event("visibilitychange"));
    }],
    ["the canvas leaves the viewport", () => seen(false), () => seen(true)],
  ])("requests no frames while %s, and resumes after", (_, hide, show) => {
    act(() => render(<PresenceOrb />, root));
    expect(frames.size).toBe(1);
    hide();
    expect(frames.size).toBe(0);
    runFrame();
    expect(frames.size).toBe(0);
    show();
    expect(frames.size).toBe(1);
  });

  it("stops its loop when unmounted and keeps it across state changes", () => {
    act(() => render(<PresenceOrb state="idle" />, root));
    const before = observers.length;
    act(() => render(<PresenceOrb state="speaking" />, root));
    expect(observers.length).toBe(before);
    expect(frames.size).toBe(1);
    act(() => render(null, root));
    expect(frames.size).toBe(0);
    expect(observers.every((o) => o.disconnected)).toBe(true);
  });

  it("at rest draws its first frame and then turns only while decorative motion may run", () => {
    ambientMotion.value = false;
    act(() => render(<PresenceOrb state="idle" />, root));
    expect(frames.size).toBe(1);
    runFrame();
    expect(frames.size).toBe(0);
    act(() => {
      ambientMotion.value = true;
    });
    expect(frames.size).toBe(1);
    runFrame();
    expect(frames.size).toBe(1);
    act(() => {
      ambientMotion.value = false;
    });
    expect(frames.size).toBe(0);
    // Listening follows the audio whatever the rest of the window does.
    act(() => render(<PresenceOrb state="listening" />, root));
    expect(frames.size).toBe(1);
    runFrame();
    expect(frames.size).toBe(1);
    act(() => render(<PresenceOrb state="idle" />, root));
    runFrame();
    expect(frames.size).toBe(0);
  });
});
