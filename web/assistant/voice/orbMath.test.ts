import { describe, expect, it } from "vitest";
import { approachLevel, envelopeTarget, fibonacciSphere, parseAccent, presenceSpin, presenceTarget, sphereEdges, spectrumLevel } from "./orbMath";

describe("fibonacciSphere", () => {
  it.each([108, 150])("puts %i points on the unit sphere, pole to pole, without repeats", (n) => {
    const points = fibonacciSphere(n);
    expect(points).toHaveLength(n);
    for (const p of points) expect(Math.hypot(p.x, p.y, p.z)).toBeCloseTo(1, 9);
    expect(points[0]!.y).toBe(1);
    expect(points[n - 1]!.y).toBe(-1);
    const keys = new Set(points.map((p) => `${p.x.toFixed(6)},${p.y.toFixed(6)},${p.z.toFixed(6)}`));
    expect(keys.size).toBe(n);
  });

  it("follows the golden angle: the third point", () => {
    const p = fibonacciSphere(5)[2]!;
    const angle = 2 * Math.PI * (3 - Math.sqrt(5));
    expect(p.y).toBe(0);
    expect(p.x).toBeCloseTo(Math.cos(angle), 12);
    expect(p.z).toBeCloseTo(Math.sin(angle), 12);
  });

  it("gives one point at the pole for n = 1 (no division by zero)", () => {
    expect(fibonacciSphere(1)).toEqual([{ x: 0, y: 1, z: 0 }]);
  });
});

describe("sphereEdges", () => {
  it("links each close pair once, lower index first, and no far pair", () => {
    const points = fibonacciSphere(108);
    const edges = sphereEdges(points, 0.46);
    expect(edges.length).toBeGreaterThan(108);
    const seen = new Set<string>();
    for (const [i, j] of edges) {
      expect(i).toBeLessThan(j);
      const a = points[i]!;
      const b = points[j]!;
      expect(Math.hypot(a.x - b.x, a.y - b.y, a.z - b.z)).toBeLessThanOrEqual(0.46 + 1e-12);
      seen.add(`${i}-${j}`);
    }
    expect(seen.size).toBe(edges.length);
  });

  it("includes a pair exactly at the distance", () => {
    expect(sphereEdges([{ x: 0, y: 0, z: 0 }, { x: 0.5, y: 0, z: 0 }, { x: 2, y: 0, z: 0 }], 0.5)).toEqual([[0, 1]]);
  });
});

describe("parseAccent", () => {
  it.each([
    ["#0af", [0, 170, 255]],
    ["  #00EBFF ", [0, 235, 255]],
    ["#ff880080", [255, 136, 0]],
    ["rgb(12, 34, 56)", [12, 34, 56]],
    ["rgba(1,2,3,.5)", [1, 2, 3]],
    ["rgb(1, x, 3)", [1, 0, 3]],
    ["oklch(0.8 0.1 200)", [0, 235, 255]],
    ["#12", [0, 235, 255]],
    ["", [0, 235, 255]],
  ])("%j gives %j", (text, rgb) => {
    expect(parseAccent(text)).toEqual(rgb);
  });
});

describe("levels", () => {
  it.each([
    ["rises by 35 % of the gap", 0, 1, 0.35],
    ["falls by 12 % of the gap", 1, 0, 0.88],
    ["stays when on target", 0.5, 0.5, 0.5],
  ])("approachLevel %s", (_, level, target, next) => {
    expect(approachLevel(level, target)).toBeCloseTo(next, 9);
  });

  it.each([
    ["silence", new Uint8Array(1024), 1024, 0],
    ["half scale over 220 bins", new Uint8Array(1024).fill(64), 1024, Math.min(1, (64 / 255) * 2.2)],
    ["loud caps at 1", new Uint8Array(64).fill(255), 64, 1],
    ["only the first 220 bins count", Uint8Array.from({ length: 1024 }, (_, i) => (i < 220 ? 0 : 255)), 1024, 0],
    ["no bins", new Uint8Array(0), 0, 0],
  ])("spectrumLevel %s", (_, freq, bins, level) => {
    expect(spectrumLevel(freq, bins)).toBeCloseTo(level, 9);
  });

  it.each([
    ["idle", 0, 0.5, 0],
    ["listening", 0, 0.5, 0.22],
    ["thinking", 0, 0.5, 0.38],
    ["speaking", 0, 0.5, 0.35],
  ] as const)("envelopeTarget %s at t=0", (mode, t, env, target) => {
    expect(envelopeTarget(mode, t, env)).toBeCloseTo(target, 9);
  });

  it.each([
    ["live listening", "listening", { active: true, value: 0.5 }, 0.16 + 0.46],
    ["live speaking, loud", "speaking", { active: true, value: 3 }, 0.22 + 0.92],
    ["live level ignored while thinking", "thinking", { active: true, value: 1 }, 0.22],
    ["listening without a source", "listening", { active: false, value: 1 }, 0.35],
    ["speaking without a source", "speaking", { active: false, value: 0 }, 0.4],
    ["idle", "idle", { active: true, value: 1 }, 0.12],
  ] as const)("presenceTarget %s", (_, state, live, target) => {
    expect(presenceTarget(state, 0, live)).toBeCloseTo(target, 9);
  });

  it.each([
    ["idle", 0.003],
    ["listening", 0.007],
    ["thinking", 0.007],
    ["speaking", 0.011],
  ] as const)("presenceSpin %s", (state, spin) => {
    expect(presenceSpin(state)).toBe(spin);
  });
});
