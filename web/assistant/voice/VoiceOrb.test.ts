// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { VoiceOrb } from "./VoiceOrb";

/** A 2D context that accepts every call and draws nothing. */
function nullContext(): CanvasRenderingContext2D {
  const gradient = { addColorStop: () => undefined };
  return new Proxy({} as Record<string, unknown>, {
    get: (target, key) => (key in target ? target[key as string] : key === "createRadialGradient" ? () => gradient : () => undefined),
    set: (target, key, value) => {
      target[key as string] = value;
      return true;
    },
  }) as unknown as CanvasRenderingContext2D;
}

function canvasWith(ctx: CanvasRenderingContext2D | null): HTMLCanvasElement {
  const canvas = document.createElement("canvas");
  canvas.getContext = (() => ctx) as HTMLCanvasElement["getContext"];
  return canvas;
}

let frames: Map<number, FrameRequestCallback>;
let hidden = false;

beforeEach(() => {
  frames = new Map();
  let next = 1;
  vi.stubGlobal("requestAnimationFrame", (cb: FrameRequestCallback) => {
    frames.set(next, cb);
    return next++;
  });
  vi.stubGlobal("cancelAnimationFrame", (h: number) => frames.delete(h));
  hidden = false;
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (hidden ? "hidden" : "visible") });
});
afterEach(() => vi.unstubAllGlobals());

function runFrame(time: number): void {
  const due = [...frames.values()];
  frames.clear();
  for (const cb of due) cb(time);
}

describe("VoiceOrb", () => {
  it("fails without a 2D context", () => {
    expect(() => new VoiceOrb(canvasWith(null))).toThrow("2d canvas unavailable");
  });

  it("builds 108 nodes with bins 0..63 and reads the accent", () => {
    document.documentElement.style.setProperty("--accent", "#0af");
    const orb = new VoiceOrb(canvasWith(nullContext()));
    expect(orb.nodes).toHaveLength(108);
    expect(orb.nodes[64]!.bin).toBe(0);
    expect(orb.nodes[107]!.bin).toBe(43);
    expect(orb.accent).toEqual([0, 170, 255]);
  });

  it("draws at most one frame per 20 ms with a capped step, and requests nothing once stopped", () => {
    const orb = new VoiceOrb(canvasWith(nullContext()));
    const steps: number[] = [];
    const draw = orb.draw.bind(orb);
    orb.draw = (dt) => {
      steps.push(dt);
      draw(dt);
    };
    orb.start();
    runFrame(1000);
    runFrame(1010);
    runFrame(1030);
    runFrame(1500);
    expect(steps).toEqual([0.016, 0.03, 0.05]);
    expect(frames.size).toBe(1);
    orb.stop();
    expect(frames.size).toBe(0);
  });

  it("requests no frames while the page is hidden and resumes when shown", () => {
    const orb = new VoiceOrb(canvasWith(nullContext()));
    orb.start();
    hidden = true;
    document.dispatchEvent(new Event("visibilitychange"));
    expect(frames.size).toBe(0);
    hidden = false;
    document.dispatchEvent(new Event("visibilitychange"));
    expect(frames.size).toBe(1);
    orb.stop();
    hidden = false;
    document.dispatchEvent(new Event("visibilitychange"));
    expect(frames.size).toBe(0);
  });

  it("bump refills the speaking envelope up to 1, and the envelope decays while speaking without an analyser", () => {
    const orb = new VoiceOrb(canvasWith(nullContext()));
    orb.setMode("speaking");
    orb.bump();
    expect(orb.speakEnv).toBe(0.5);
    orb.bump(3);
    expect(orb.speakEnv).toBe(1);
    orb.sampleLevel(0.05);
    expect(orb.speakEnv).toBeCloseTo(0.92, 9);
  });

  it("sizes its backing store by the pixel ratio only when something changed", () => {
    const canvas = canvasWith(nullContext());
    Object.defineProperty(canvas, "clientWidth", { value: 200 });
    Object.defineProperty(canvas, "clientHeight", { value: 0 });
    vi.stubGlobal("devicePixelRatio", 3);
    const orb = new VoiceOrb(canvas);
    orb.resize();
    expect([canvas.width, canvas.height, orb.dpr]).toEqual([400, 600, 2]);
    canvas.width = 1;
    orb.resize();
    expect(canvas.width).toBe(1);
  });
});
