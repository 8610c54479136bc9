/**
 * The pure geometry and level rules of the two orbs: the Fibonacci sphere, the network's edges,
 * the accent colour parsing and each orb's level targets.
 */

export interface Point3 {
  x: number;
  y: number;
  z: number;
}

export type OrbMode = "idle" | "listening" | "thinking" | "speaking";

/** `n` points spread evenly over the unit sphere. */
export function fibonacciSphere(n: number): Point3[] {
  const points: Point3[] = [];
  const step = Math.PI * (3 - Math.sqrt(5));
  for (let i = 0; i < n; i++) {
    const y = n > 1 ? 1 - (2 * i) / (n - 1) : 1;
    const r = Math.sqrt(Math.max(0, 1 - y * y));
    const angle = i * step;
    points.push({ x: Math.cos(angle) * r, y, z: Math.sin(angle) * r });
  }
  return points;
}

/** Every pair of points no farther apart than `distance`, each once, lower index first. */
export function sphereEdges(points: readonly Point3[], distance: number): Array<[number, number]> {
  const limit = distance * distance;
  const edges: Array<[number, number]> = [];
  for (let i = 0; i < points.length; i++) {
    for (let j = i + 1; j < points.length; j++) {
      const a = points[i]!;
      const b = points[j]!;
      const dx = a.x - b.x;
      const dy = a.y - b.y;
      const dz = a.z - b.z;
      if (dx * dx + dy * dy + dz * dz <= limit) edges.push([i, j]);
    }
  }
  return edges;
}

export type Rgb = readonly [number, number, number];

export const defaultAccent: Rgb = [0, 235, 255];

/** Reads a CSS colour as written in the accent property: "#rgb", "#rrggbb…" or rgb()/rgba(). */
export function parseAccent(text: string): Rgb {
  const value = text.trim();
  const hex = /^#([0-9a-f]+)$/i.exec(value)?.[1];
  if (hex !== undefined && hex.length === 3) {
    const [r, g, b] = [...hex].map((d) => parseInt(d + d, 16));
    return [r!, g!, b!];
  }
  if (hex !== undefined && hex.length > 3) {
    const n = parseInt(hex.slice(0, 6), 16);
    return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
  }
  const inner = /^rgba?\(([^)]*)\)/i.exec(value)?.[1];
  if (inner !== undefined) {
    const parts = inner.split(",").map((p) => Number.parseFloat(p));
    const at = (i: number) => (Number.isFinite(parts[i]) ? parts[i]! : 0);
    return [at(0), at(1), at(2)];
  }
  return defaultAccent;
}

/** Moves the level toward the target: quickly up, slowly down. */
export function approachLevel(level: number, target: number): number {
  return level + (target - level) * (target > level ? 0.35 : 0.12);
}

/** The Ask orb's level from the analyser's frequency bytes (first 220 bins at most). */
export function spectrumLevel(freq: ArrayLike<number>, binCount: number): number {
  const count = Math.min(binCount, 220, freq.length);
  if (count <= 0) return 0;
  let sum = 0;
  for (let i = 0; i < count; i++) sum += freq[i] ?? 0;
  return Math.min(1, (sum / (count * 255)) * 2.2);
}

/** The Ask orb's target level without an analyser, at animation time `t` (seconds). */
export function envelopeTarget(mode: OrbMode, t: number, speakEnv: number): number {
  switch (mode) {
    case "speaking":
      return speakEnv * (0.7 + 0.3 * Math.sin(14 * t));
    case "thinking":
      return 0.38 + 0.24 * Math.sin(5.5 * t);
    case "listening":
      return 0.22 + 0.14 * Math.sin(3.2 * t);
    default:
      return 0;
  }
}

/** The Presence orb's target level at `time` (seconds). */
export function presenceTarget(state: OrbMode, time: number, live: { active: boolean; value: number }): number {
  if (live.active && (state === "listening" || state === "speaking")) {
    return (state === "listening" ? 0.16 : 0.22) + 0.92 * Math.min(1, live.value);
  }
  switch (state) {
    case "listening":
      return 0.35 + 0.4 * Math.abs(Math.sin(5.5 * time)) + 0.12 * Math.sin(13.7 * time);
    case "speaking":
      return 0.4 + 0.45 * Math.abs(Math.sin(7.3 * time));
    case "thinking":
      return 0.22 + 0.1 * Math.sin(3 * time);
    default:
      return 0.12 + 0.05 * Math.sin(1.3 * time);
  }
}

/** Rotation per frame of the Presence orb. */
export function presenceSpin(state: OrbMode): number {
  return state === "idle" ? 0.003 : state === "speaking" ? 0.011 : 0.007;
}

/** The pixel ratio both orbs draw at. */
export function orbPixelRatio(devicePixelRatio: number | undefined): number {
  return Math.min(2, devicePixelRatio || 1);
}
