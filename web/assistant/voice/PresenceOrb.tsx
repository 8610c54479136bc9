/**
 * The sidebar's presence orb: a rotating cloud of 150 points in the accent's hue, driven by the
 * shared `audioLevel` while listening or speaking.
 *
 * One frame loop per mounted orb, restarted only when the size changes; the latest state is
 * read on every frame. The loop runs only while the orb can be seen: it stops when the page is
 * hidden or the canvas leaves the viewport (or is not displayed), and when the orb unmounts.
 * At rest ("idle") the turning is decoration: it stops, keeping its last frame, whenever
 * decorative motion rests (`ambientMotion`: window hidden, unfocused or left alone, or reduced
 * motion asked for). While listening or speaking it follows the audio as long as it is seen.
 */
import { useEffect, useRef } from "preact/hooks";
import { ambientMotion } from "../../shell/ambientMotion";
import { AccentHues, currentAccent } from "../../shell/theme";
import { audioLevel } from "./audioLevel";
import { fibonacciSphere, orbPixelRatio, presenceSpin, presenceTarget, type OrbMode, type Point3 } from "./orbMath";

export const PresenceOrbPointCount = 150;
/** Depth bands that share a colour when drawing the points. */
const DepthBands = 8;

export interface PresenceOrbProps {
  size?: number;
  state?: OrbMode;
}

function hueOfAccent(): number {
  const hue = (AccentHues as Record<string, number | undefined>)[currentAccent.peek()];
  return typeof hue === "number" ? hue : 205;
}

const oklch = (l: number, c: number, h: number, a: number) => `oklch(${l} ${c} ${h} / ${a})`;

/** The drawing state of one mounted orb. */
export interface PresenceDrawing {
  points: Point3[];
  level: number;
  angle: number;
}

export function newPresenceDrawing(): PresenceDrawing {
  return { points: fibonacciSphere(PresenceOrbPointCount), level: 0.12, angle: 0 };
}

/** Draws one frame; the caller has set the transform for the pixel ratio. */
export function drawPresenceFrame(ctx: CanvasRenderingContext2D, drawing: PresenceDrawing, size: number, state: OrbMode, time: number): void {
  const target = presenceTarget(state, time, audioLevel);
  drawing.level += (target - drawing.level) * (audioLevel.active ? 0.28 : 0.12);
  drawing.angle += presenceSpin(state);
  const level = drawing.level;
  const hue = hueOfAccent();
  const centre = size / 2;
  const v = 0.29 * size * (1 + 0.16 * level);

  const halo = ctx.createRadialGradient(centre, centre, 4, centre, centre, 1.7 * v);
  halo.addColorStop(0, oklch(0.8, 0.16, hue, 0.22 + 0.4 * level));
  halo.addColorStop(1, oklch(0.8, 0.16, hue, 0));
  ctx.fillStyle = halo;
  ctx.beginPath();
  ctx.arc(centre, centre, 1.7 * v, 0, Math.PI * 2);
  ctx.fill();

  if (state === "listening" || state === "speaking") {
    ctx.lineWidth = 1.2;
    for (let k = 0; k < 2; k++) {
      const x = (0.6 * time + 0.5 * k) % 1;
      ctx.strokeStyle = oklch(0.8, 0.15, hue, 0.35 * (1 - x));
      ctx.beginPath();
      ctx.arc(centre, centre, v * (1 + 0.9 * x), 0, Math.PI * 2);
      ctx.stroke();
    }
  }

  // Points of similar depth share one colour and one fill: a handful of fills per frame
  // instead of one per point, which software rendering feels.
  const cos = Math.cos(drawing.angle);
  const sin = Math.sin(drawing.angle);
  for (let band = 0; band < DepthBands; band++) {
    const u = (band + 0.5) / DepthBands;
    ctx.fillStyle = oklch(0.72 + 0.16 * u, 0.15, hue, 0.12 + 0.82 * u);
    ctx.beginPath();
    for (const p of drawing.points) {
      const z = p.x * sin + p.z * cos;
      const depth = (z + 1) / 2;
      if (Math.min(DepthBands - 1, Math.floor(depth * DepthBands)) !== band) continue;
      const x = centre + (p.x * cos - p.z * sin) * v;
      const y = centre + p.y * v;
      const r = 0.5 + 2.1 * depth;
      ctx.moveTo(x + r, y);
      ctx.arc(x, y, r, 0, Math.PI * 2);
    }
    ctx.fill();
  }

  ctx.fillStyle = oklch(0.92, 0.08, hue, 0.5 + 0.5 * level);
  ctx.beginPath();
  ctx.arc(centre, centre, 3 + 4 * level, 0, Math.PI * 2);
  ctx.fill();
}

export function PresenceOrb({ size = 184, state = "idle" }: PresenceOrbProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const stateRef = useRef<OrbMode>(state);
  stateRef.current = state;
  const followRef = useRef<(() => void) | null>(null);

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    const drawing = newPresenceDrawing();
    let frame = 0;
    let inView = true;
    let drawnOnce = false;
    let ctx: CanvasRenderingContext2D | null = null;

    const tick = () => {
      frame = 0;
      drawnOnce = true;
      schedule();
      const ratio = orbPixelRatio(window.devicePixelRatio);
      const backing = Math.round(size * ratio);
      if (canvas.width !== backing) canvas.width = backing;
      if (canvas.height !== backing) canvas.height = backing;
      ctx ??= canvas.getContext("2d");
      if (!ctx) return;
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
      ctx.clearRect(0, 0, size, size);
      drawPresenceFrame(ctx, drawing, size, stateRef.current, performance.now() / 1000);
    };
    const visible = () => inView && document.visibilityState !== "hidden";
    // A still orb still gets its first frame, so it is never an empty square.
    const wanted = () => visible() && (!drawnOnce || stateRef.current !== "idle" || ambientMotion.peek());
    function schedule() {
      if (frame === 0 && wanted()) frame = requestAnimationFrame(tick);
    }
    const follow = () => {
      if (wanted()) schedule();
      else if (frame !== 0) {
        cancelAnimationFrame(frame);
        frame = 0;
      }
    };
    followRef.current = follow;
    document.addEventListener("visibilitychange", follow);
    const stopAmbient = ambientMotion.subscribe(() => follow());
    let observer: IntersectionObserver | null = null;
    if (typeof IntersectionObserver === "function") {
      observer = new IntersectionObserver((entries) => {
        const last = entries[entries.length - 1];
        if (!last) return;
        inView = last.isIntersecting;
        follow();
      });
      observer.observe(canvas);
    }
    schedule();
    return () => {
      followRef.current = null;
      stopAmbient();
      document.removeEventListener("visibilitychange", follow);
      observer?.disconnect();
      if (frame !== 0) cancelAnimationFrame(frame);
      frame = 0;
      inView = false;
    };
  }, [size]);
  // Leaving or coming back to rest starts or stops the loop.
  useEffect(() => followRef.current?.(), [state]);

  return <canvas ref={canvasRef} class="pres-orb-canvas" width={size} height={size} style={{ width: `${size}px`, height: `${size}px`, display: "block" }} />;
}
