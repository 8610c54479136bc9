/**
 * The Ask view's voice orb: a rotating network of 108 nodes on a canvas, driven by a microphone
 * analyser while listening or speaking, else by its own envelopes.
 *
 * It draws at most one frame per 20 ms and re-reads the accent colour every 45 frames. While the
 * page is hidden it requests no frames at all; it resumes when the page shows again.
 */
import { approachLevel, defaultAccent, envelopeTarget, fibonacciSphere, orbPixelRatio, parseAccent, sphereEdges, spectrumLevel, type OrbMode, type Rgb } from "./orbMath";

export const VoiceOrbNodeCount = 108;
export const VoiceOrbEdgeDistance = 0.46;
export const VoiceOrbMinFrameGapMs = 20;
/** Steps of the quantised alpha and glow that edges and nodes are grouped by. */
const AlphaSteps = 10;
const GlowSteps = 4;

export interface OrbNode {
  x: number;
  y: number;
  z: number;
  bin: number;
}

export class VoiceOrb {
  readonly ctx: CanvasRenderingContext2D;
  raf = 0;
  lastT = 0;
  running = false;
  nodes: OrbNode[] = [];
  edges: Array<[number, number]> = [];
  mode: OrbMode = "idle";
  analyser: AnalyserNode | null = null;
  freq: Uint8Array<ArrayBuffer> = new Uint8Array(64);
  t = 0;
  level = 0;
  speakEnv = 0;
  accent: Rgb = defaultAccent;
  accentTick = 0;
  w = 0;
  h = 0;
  dpr = 0;
  private projected: Array<{ x: number; y: number; p: number; depth: number }> = [];
  private readonly onVisibility = () => this.followVisibility();
  private readonly edgeGroups = new Map<number, Array<[number, number]>>();
  /** Node index and radius pairs, by quantised alpha and glow. */
  private readonly nodeGroups = new Map<number, number[]>();

  constructor(readonly canvas: HTMLCanvasElement) {
    const ctx = canvas.getContext("2d");
    if (!ctx) throw new Error("2d canvas unavailable");
    this.ctx = ctx;
    this.buildSphere();
    this.readAccent();
  }

  buildSphere(): void {
    this.nodes = fibonacciSphere(VoiceOrbNodeCount).map((p, i) => ({ ...p, bin: i % 64 }));
    this.edges = sphereEdges(this.nodes, VoiceOrbEdgeDistance);
    this.projected = this.nodes.map(() => ({ x: 0, y: 0, p: 1, depth: 0 }));
  }

  readAccent(): void {
    try {
      const text = getComputedStyle(document.documentElement).getPropertyValue("--accent");
      this.accent = parseAccent(text);
    } catch {
      /* keep the previous accent */
    }
  }

  setMode(mode: OrbMode): void {
    this.mode = mode;
  }

  setAnalyser(analyser: AnalyserNode | null): void {
    this.analyser = analyser;
    if (analyser) this.freq = new Uint8Array(analyser.frequencyBinCount);
  }

  bump(amount = 1): void {
    this.speakEnv = Math.min(1, this.speakEnv + 0.5 * amount);
  }

  start(): void {
    if (this.running) return;
    this.running = true;
    this.lastT = 0;
    document.addEventListener("visibilitychange", this.onVisibility);
    this.request();
  }

  stop(): void {
    this.running = false;
    document.removeEventListener("visibilitychange", this.onVisibility);
    if (this.raf !== 0) cancelAnimationFrame(this.raf);
    this.raf = 0;
  }

  private request(): void {
    if (this.raf !== 0 || document.visibilityState === "hidden") return;
    this.raf = requestAnimationFrame((time) => this.loop(time));
  }

  private followVisibility(): void {
    if (document.visibilityState === "hidden") {
      if (this.raf !== 0) cancelAnimationFrame(this.raf);
      this.raf = 0;
    } else if (this.running) {
      // Time stood still while hidden: the first frame back uses the default step.
      this.lastT = 0;
      this.request();
    }
  }

  loop(time: number): void {
    this.raf = 0;
    if (!this.running) return;
    this.request();
    if (this.lastT !== 0 && time - this.lastT < VoiceOrbMinFrameGapMs) return;
    const dt = this.lastT === 0 ? 0.016 : Math.min(0.05, (time - this.lastT) / 1000);
    this.lastT = time;
    this.accentTick += 1;
    if (this.accentTick % 45 === 0) this.readAccent();
    this.draw(dt);
  }

  resize(): void {
    const dpr = orbPixelRatio(window.devicePixelRatio);
    const w = this.canvas.clientWidth || 300;
    const h = this.canvas.clientHeight || 300;
    if (w === this.w && h === this.h && dpr === this.dpr) return;
    this.w = w;
    this.h = h;
    this.dpr = dpr;
    this.canvas.width = Math.round(w * dpr);
    this.canvas.height = Math.round(h * dpr);
  }

  sampleLevel(dt: number): number {
    const live = this.analyser && (this.mode === "listening" || this.mode === "speaking");
    let target: number;
    if (live) {
      this.analyser!.getByteFrequencyData(this.freq);
      target = spectrumLevel(this.freq, this.analyser!.frequencyBinCount);
    } else {
      if (this.mode === "speaking") this.speakEnv = Math.max(0, this.speakEnv - 1.6 * dt);
      target = envelopeTarget(this.mode, this.t, this.speakEnv);
    }
    this.level = approachLevel(this.level, target);
    return this.level;
  }

  draw(dt: number): void {
    this.resize();
    const { ctx, w, h, dpr, mode } = this;
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    ctx.clearRect(0, 0, w, h);
    const cx = w / 2;
    const cy = h / 2;
    const s = this.sampleLevel(dt);
    const o = 0.5 + 0.5 * Math.sin(0.9 * this.t);
    const c = mode === "idle" ? 0.12 + 0.1 * o : mode === "thinking" ? 0.3 + 0.4 * s : 0.18 + 0.9 * s;
    const spin = mode === "thinking" ? 0.95 : 0.5;
    this.t += dt * (0.28 + c * spin);
    const t = this.t;

    const yaw = t;
    const tilt = 0.42 + 0.12 * Math.sin(0.3 * t);
    const g = 0.41 * Math.min(w, h);
    const b = g * (0.9 + 0.16 * c);
    const cosY = Math.cos(yaw);
    const sinY = Math.sin(yaw);
    const cosT = Math.cos(tilt);
    const sinT = Math.sin(tilt);
    for (let i = 0; i < this.nodes.length; i++) {
      const n = this.nodes[i]!;
      const x1 = n.x * cosY - n.z * sinY;
      const z1 = n.x * sinY + n.z * cosY;
      const y1 = n.y * cosT - z1 * sinT;
      const d = n.y * sinT + z1 * cosT;
      const p = 3.2 / (3.2 + d);
      const out = this.projected[i]!;
      out.x = cx + x1 * p * b;
      out.y = cy + y1 * p * b;
      out.p = p;
      out.depth = (d + 1) / 2;
    }

    const [r, gr, bl] = this.accent;
    const rgba = (alpha: number) => `rgba(${r},${gr},${bl},${alpha})`;

    // Strokes and fills are grouped by quantised alpha (and glow), so a frame makes a few dozen
    // draw calls rather than one per edge and node; software rendering pays per call.
    ctx.lineWidth = 1;
    const edgeGroups = this.edgeGroups;
    edgeGroups.clear();
    for (const edge of this.edges) {
      const a = this.projected[edge[0]]!;
      const z = this.projected[edge[1]]!;
      const alpha = Math.min(0.5, (0.04 + 0.16 * ((a.depth + z.depth) / 2)) * (0.5 + 0.9 * c));
      const key = Math.round(alpha * AlphaSteps);
      let group = edgeGroups.get(key);
      if (!group) edgeGroups.set(key, (group = []));
      group.push(edge);
    }
    for (const [key, group] of edgeGroups) {
      ctx.strokeStyle = rgba(key / AlphaSteps);
      ctx.beginPath();
      for (const [i, j] of group) {
        const a = this.projected[i]!;
        const z = this.projected[j]!;
        ctx.moveTo(a.x, a.y);
        ctx.lineTo(z.x, z.y);
      }
      ctx.stroke();
    }

    const live = this.analyser && (mode === "listening" || mode === "speaking");
    const nodeGroups = this.nodeGroups;
    nodeGroups.clear();
    for (let i = 0; i < this.nodes.length; i++) {
      const q = this.projected[i]!;
      const intensity = live
        ? (this.freq[this.nodes[i]!.bin] ?? 0) / 255
        : mode === "thinking"
          ? 0.45 + 0.35 * Math.sin(3 * t + 0.55 * i)
          : mode === "idle"
            ? 0.35 + 0.35 * Math.sin(1.3 * t + 0.4 * i)
            : s;
      const radius = Math.max(0.5, (0.9 + 1.6 * q.depth + 2.6 * intensity + 1.4 * c) * q.p);
      const alpha = Math.min(1, 0.25 + 0.55 * q.depth + 0.2 * intensity);
      const key = Math.round(alpha * AlphaSteps) * 16 + Math.round(Math.max(0, Math.min(1, intensity)) * GlowSteps);
      let group = nodeGroups.get(key);
      if (!group) nodeGroups.set(key, (group = []));
      group.push(i, radius);
    }
    ctx.shadowColor = rgba(0.9);
    for (const [key, group] of nodeGroups) {
      const glow = (key % 16) / GlowSteps;
      ctx.shadowBlur = (4 + 10 * glow) * dpr;
      ctx.fillStyle = rgba(Math.floor(key / 16) / AlphaSteps);
      ctx.beginPath();
      for (let k = 0; k < group.length; k += 2) {
        const q = this.projected[group[k]!]!;
        const radius = group[k + 1]!;
        ctx.moveTo(q.x + radius, q.y);
        ctx.arc(q.x, q.y, radius, 0, Math.PI * 2);
      }
      ctx.fill();
    }

    ctx.shadowBlur = 0;
    const core = Math.max(1, g * (0.16 + 0.5 * s + (mode === "idle" ? 0.08 * o : 0)));
    const gradient = ctx.createRadialGradient(cx, cy, 0, cx, cy, core);
    gradient.addColorStop(0, rgba(0.35 + 0.35 * s));
    gradient.addColorStop(0.6, rgba(0.08));
    gradient.addColorStop(1, rgba(0));
    ctx.fillStyle = gradient;
    ctx.beginPath();
    ctx.arc(cx, cy, core, 0, Math.PI * 2);
    ctx.fill();
  }
}
