import type { ComponentChildren, JSX } from "preact";

/*
 * Stroke icons on a 24-unit grid: no fill, round caps and joins, drawn in the current
 * text colour. Both sets share one drawing vocabulary so the shell and the views look
 * alike; a drawing is a short list of primitive shapes.
 */

type Shape =
  | { kind: "path"; d: string }
  | { kind: "circle"; cx: number; cy: number; r: number }
  | { kind: "rect"; x: number; y: number; width: number; height: number; rx: number }
  | { kind: "ellipse"; cx: number; cy: number; rx: number; ry: number };

type Drawing = readonly Shape[];

const path = (d: string): Shape => ({ kind: "path", d });
const circle = (cx: number, cy: number, r: number): Shape => ({ kind: "circle", cx, cy, r });
const rect = (x: number, y: number, width: number, height: number, rx = 0): Shape => ({
  kind: "rect", x, y, width, height, rx,
});
const ellipse = (cx: number, cy: number, rx: number, ry: number): Shape => ({ kind: "ellipse", cx, cy, rx, ry });

/* ---- shared drawings ---- */
const bubble: Drawing = [path("M5 4.5h14a2 2 0 0 1 2 2v9a2 2 0 0 1-2 2h-8l-5 4v-4H5a2 2 0 0 1-2-2v-9a2 2 0 0 1 2-2z")];
const page: Drawing = [path("M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z"), path("M14 3v5h5")];
const folder: Drawing = [path("M3 7a2 2 0 0 1 2-2h4.2l2 2.2H19a2 2 0 0 1 2 2V18a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z")];
const microphone: Drawing = [rect(9, 3, 6, 11, 3), path("M5.5 11a6.5 6.5 0 0 0 13 0"), path("M12 17.5V21"), path("M9 21h6")];
const stackedSheets: Drawing = [path("M12 3 2.5 8 12 13l9.5-5z"), path("M2.5 12 12 17l9.5-5"), path("M2.5 16 12 21l9.5-5")];
const magnifier: Drawing = [circle(11, 11, 7), path("m20 20-4-4")];
const tick: Drawing = [path("m4.5 12.5 5 5 10-11")];
const tickInCircle: Drawing = [circle(12, 12, 9), path("m8 12.5 2.8 2.8L16 9.8")];
const cross: Drawing = [path("M6 6l12 12"), path("M18 6 6 18")];
const plusSign: Drawing = [path("M12 5v14"), path("M5 12h14")];
const paperPlane: Drawing = [path("M21 3 10.5 13.5"), path("M21 3l-6.5 18-4-7.5L3 9.5z")];
const chevronRight: Drawing = [path("m9 6 6 6-6 6")];
const chevronDown: Drawing = [path("m6 9 6 6 6-6")];
const fourPointStar = (cx: number, cy: number, r: number, waist: number): Shape =>
  path(
    `M${cx} ${cy - r}L${cx + waist} ${cy - waist}L${cx + r} ${cy}L${cx + waist} ${cy + waist}` +
      `L${cx} ${cy + r}L${cx - waist} ${cy + waist}L${cx - r} ${cy}L${cx - waist} ${cy - waist}z`,
  );
const speakerBody = path("M4 9h3.5L12 5v14l-4.5-4H4a1 1 0 0 1-1-1v-4a1 1 0 0 1 1-1z");

/* ---- Icon: the views' set ---- */
const IconDrawings = {
  home: [path("M3 10.5 12 3l9 7.5"), path("M5.5 9v10.5a1.5 1.5 0 0 0 1.5 1.5h3v-6h4v6h3a1.5 1.5 0 0 0 1.5-1.5V9")],
  camera: [
    path("M4 7.5h3L8.8 5h6.4L17 7.5h3a1 1 0 0 1 1 1V19a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V8.5a1 1 0 0 1 1-1z"),
    circle(12, 13.5, 3.5),
  ],
  message: bubble,
  activity: [path("M3 12h4l3-8 4 16 3-8h4")],
  lock: [rect(5, 11, 14, 10, 2), path("M8 11V7.5a4 4 0 0 1 8 0V11")],
  mic: microphone,
  scan: [
    path("M3 8V5.5A2.5 2.5 0 0 1 5.5 3H8"),
    path("M16 3h2.5A2.5 2.5 0 0 1 21 5.5V8"),
    path("M21 16v2.5a2.5 2.5 0 0 1-2.5 2.5H16"),
    path("M8 21H5.5A2.5 2.5 0 0 1 3 18.5V16"),
    path("M7 12h10"),
  ],
  radio: [
    circle(12, 12, 2),
    path("M8.5 8.5a5 5 0 0 0 0 7"),
    path("M15.5 8.5a5 5 0 0 1 0 7"),
    path("M5.6 5.6a9 9 0 0 0 0 12.8"),
    path("M18.4 5.6a9 9 0 0 1 0 12.8"),
  ],
  clipboard: [
    path("M9 4.5H7a2 2 0 0 0-2 2V19a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V6.5a2 2 0 0 0-2-2h-2"),
    rect(9, 3, 6, 3.5, 1),
    path("M9 12h6"),
    path("M9 16h4"),
  ],
  layers: stackedSheets,
  grid: [rect(3.5, 3.5, 7, 7, 1.5), rect(13.5, 3.5, 7, 7, 1.5), rect(3.5, 13.5, 7, 7, 1.5), rect(13.5, 13.5, 7, 7, 1.5)],
  folder,
  file: page,
  chart: [path("M3 3v18h18"), path("M8 17v-5"), path("M13 17V7"), path("M18 17v-8")],
  chat2: bubble,
  upload: [path("M12 16V4"), path("m7 9 5-5 5 5"), path("M4 20h16")],
  arrow: [path("M5 12h14"), path("m13 6 6 6-6 6")],
  zap: [path("M13 2 4 14h7l-1 8 9-12h-7z")],
  sparkles: [fourPointStar(10, 10, 7, 1.8), fourPointStar(18, 17.5, 3, 0.8)],
  edit: [path("M12 20h9"), path("M16.5 3.5a2.1 2.1 0 0 1 3 3L7 19l-4 1 1-4z")],
  pen: [path("M12 3l5.5 6.5L15 18H9L6.5 9.5z"), path("M12 3v7.5"), circle(12, 12.5, 1.6), path("M8.5 21h7")],
  check: tick,
  "check-circle": tickInCircle,
  list: [path("M9 6h11"), path("M9 12h11"), path("M9 18h11"), path("M4.5 6h.01"), path("M4.5 12h.01"), path("M4.5 18h.01")],
  table: [rect(3, 4, 18, 16, 2), path("M3 9.5h18"), path("M3 14.8h18"), path("M9 4v16"), path("M15 4v16")],
  settings: [
    circle(12, 12, 3.5),
    path("M12 2.5v3"),
    path("M12 18.5v3"),
    path("M2.5 12h3"),
    path("M18.5 12h3"),
    path("m5.3 5.3 2.1 2.1"),
    path("m16.6 16.6 2.1 2.1"),
    path("m5.3 18.7 2.1-2.1"),
    path("m16.6 7.4 2.1-2.1"),
  ],
  calendar: [rect(3, 5, 18, 16, 2), path("M3 10h18"), path("M8 3v4"), path("M16 3v4")],
  shield: [path("M12 3l8 3v6c0 4.6-3.4 8.2-8 9-4.6-.8-8-4.4-8-9V6z")],
  alert: [
    path("M10.3 4 2.5 17.8A2 2 0 0 0 4.2 21h15.6a2 2 0 0 0 1.7-3.2L13.7 4a2 2 0 0 0-3.4 0z"),
    path("M12 9.5v4"),
    path("M12 17.2h.01"),
  ],
  trash: [
    path("M4 7h16"),
    path("M9.5 7V4.5h5V7"),
    path("m6 7 1 12.5A1.5 1.5 0 0 0 8.5 21h7a1.5 1.5 0 0 0 1.5-1.5L18 7"),
    path("M10 11v6"),
    path("M14 11v6"),
  ],
  plus: plusSign,
  send: paperPlane,
  play: [path("M7.5 4.8v14.4a1 1 0 0 0 1.5.9l11.3-7.2a1 1 0 0 0 0-1.7L9 4a1 1 0 0 0-1.5.8z")],
  pause: [rect(6, 4.5, 4, 15, 1), rect(14, 4.5, 4, 15, 1)],
  stop: [rect(5, 5, 14, 14, 3)],
  x: cross,
  chevron: chevronRight,
  "chevron-down": chevronDown,
  search: magnifier,
  image: [rect(3, 4, 18, 16, 2), circle(8.5, 9.5, 1.8), path("M3 17.5l5-5 5 5 3-3 5 5")],
  speaker: [speakerBody, path("M15.5 9a4.2 4.2 0 0 1 0 6"), path("M18.5 6a8.5 8.5 0 0 1 0 12")],
  waveform: [path("M4 10v4"), path("M8 6.5v11"), path("M12 3v18"), path("M16 6.5v11"), path("M20 10v4")],
  book: [path("M20 17V3H6.5A2.5 2.5 0 0 0 4 5.5v13"), path("M4 18.5A2.5 2.5 0 0 1 6.5 16H20v5H6.5A2.5 2.5 0 0 1 4 18.5z")],
  target: [circle(12, 12, 9), circle(12, 12, 5.5), circle(12, 12, 2)],
  copy: [rect(8.5, 8.5, 12, 12, 2), path("M15.5 8.5V5.5a2 2 0 0 0-2-2h-8a2 2 0 0 0-2 2v8a2 2 0 0 0 2 2h3")],
  download: [path("M12 4v12"), path("m7 11 5 5 5-5"), path("M4 20h16")],
  external: [path("M14 4h6v6"), path("M20 4 11 13"), path("M18 14v4.5a1.5 1.5 0 0 1-1.5 1.5h-11A1.5 1.5 0 0 1 4 18.5v-11A1.5 1.5 0 0 1 5.5 6H10")],
  timeline: [path("M4 6h9"), path("M8 12h12"), path("M6 18h8")],
} satisfies Record<string, Drawing>;

export type IconName = keyof typeof IconDrawings;
export const IconNames = Object.keys(IconDrawings) as IconName[];

/* ---- ShellIcon: the shell's own set ---- */
const ShellIconDrawings = {
  home: [path("M3 11.5 12 4l9 7.5"), path("M6 9.8V20h12V9.8"), path("M10 20v-5h4v5")],
  ask: bubble,
  notes: [...page, path("M9 13h6"), path("M9 17h4")],
  lists: [rect(3.5, 3.5, 17, 17, 2), path("M3.5 8.5h17"), path("M9 8.5v12")],
  files: folder,
  meetings: microphone,
  plan: [path("m3.5 7.5 2 2L9 5.5"), path("M12 8h8.5"), path("m3.5 15.5 2 2L9 13.5"), path("M12 16h8.5")],
  memory: [circle(12, 12, 9), path("M12 7v5l3.2 2")],
  projects: stackedSheets,
  reports: [path("M3 21h18"), path("M7 17v-6"), path("M12 17V6"), path("M17 17v-9")],
  search: magnifier,
  sun: [
    circle(12, 12, 4),
    path("M12 2.5v2"),
    path("M12 19.5v2"),
    path("M2.5 12h2"),
    path("M19.5 12h2"),
    path("m5.3 5.3 1.4 1.4"),
    path("m17.3 17.3 1.4 1.4"),
    path("m5.3 18.7 1.4-1.4"),
    path("m17.3 6.7 1.4-1.4"),
  ],
  moon: [path("M20 14.5A8.5 8.5 0 1 1 9.5 4a6.8 6.8 0 0 0 10.5 10.5z")],
  droplet: [path("M12 3s6.5 6.6 6.5 11.2a6.5 6.5 0 0 1-13 0C5.5 9.6 12 3 12 3z")],
  leaf: [path("M20 4C10.5 4 5 8.6 5 15c0 1.9.4 3.6 1.2 5 1.4.7 3 1 4.8 1C17 21 20 14.5 20 4z"), path("M4 21 14 11")],
  plus: plusSign,
  close: cross,
  spark: [fourPointStar(12, 12, 9, 2.2)],
  check: tick,
  mic: microphone,
  send: paperPlane,
  arrow: chevronRight,
  chevron: chevronDown,
  panel: [rect(3, 4, 18, 16, 2), path("M9 4v16")],
  orbit: [ellipse(12, 12, 10, 4.5), circle(12, 12, 2.5)],
  saved: tickInCircle,
  cpu: [
    rect(6, 6, 12, 12, 2),
    rect(9.5, 9.5, 5, 5, 1),
    path("M9.5 3v3"),
    path("M14.5 3v3"),
    path("M9.5 18v3"),
    path("M14.5 18v3"),
    path("M3 9.5h3"),
    path("M3 14.5h3"),
    path("M18 9.5h3"),
    path("M18 14.5h3"),
  ],
  soundOn: [speakerBody, path("M16 8.5a5 5 0 0 1 0 7")],
  soundOff: [speakerBody, path("m16 9.5 5 5"), path("m21 9.5-5 5")],
} satisfies Record<string, Drawing>;

export type ShellIconName = keyof typeof ShellIconDrawings;
export const ShellIconNames = Object.keys(ShellIconDrawings) as ShellIconName[];

function hasOwn<T extends object>(table: T, key: string): key is Extract<keyof T, string> {
  return Object.prototype.hasOwnProperty.call(table, key);
}

/** The drawing for a view icon; an unknown name falls back to the grid. */
export function iconDrawing(name: string): Drawing {
  return hasOwn(IconDrawings, name) ? IconDrawings[name] : IconDrawings.grid;
}

/** The drawing for a shell icon; an unknown name draws nothing. */
export function shellIconDrawing(name: string): Drawing {
  return hasOwn(ShellIconDrawings, name) ? ShellIconDrawings[name] : [];
}

function renderShapes(shapes: Drawing) {
  return shapes.map((shape, index) => {
    switch (shape.kind) {
      case "path":
        return <path key={index} d={shape.d} />;
      case "circle":
        return <circle key={index} cx={shape.cx} cy={shape.cy} r={shape.r} />;
      case "rect":
        return <rect key={index} x={shape.x} y={shape.y} width={shape.width} height={shape.height} rx={shape.rx} />;
      case "ellipse":
        return <ellipse key={index} cx={shape.cx} cy={shape.cy} rx={shape.rx} ry={shape.ry} />;
    }
  });
}

export interface IconProps {
  name: IconName | string;
  size?: number;
  strokeWidth?: number;
  class?: string;
  glow?: boolean;
}

/** The frame both icon sets draw in: a 24-unit square of round-capped strokes, hidden from assistive tech. */
function StrokeSvg(props: {
  size: number;
  stroke: string;
  strokeWidth: number;
  class?: string;
  style?: JSX.CSSProperties;
  children: ComponentChildren;
}) {
  return (
    <svg
      width={props.size}
      height={props.size}
      viewBox="0 0 24 24"
      fill="none"
      stroke={props.stroke}
      stroke-width={props.strokeWidth}
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
      class={props.class}
      style={props.style}
    >
      {props.children}
    </svg>
  );
}

export function Icon({ name, size = 22, strokeWidth = 1.75, class: extraClass, glow = true }: IconProps) {
  const classes = [glow ? "ico" : "", extraClass ?? ""].filter(Boolean).join(" ");
  return (
    <StrokeSvg size={size} stroke="currentColor" strokeWidth={strokeWidth} class={classes || undefined}>
      {renderShapes(iconDrawing(name))}
    </StrokeSvg>
  );
}

export interface ShellIconProps {
  name: ShellIconName | string;
  size?: number;
  color?: string;
}

export function ShellIcon({ name, size = 18, color = "currentColor" }: ShellIconProps) {
  return (
    <StrokeSvg size={size} stroke={color} strokeWidth={1.6} style={{ display: "block", flexShrink: 0 }}>
      {renderShapes(shellIconDrawing(name))}
    </StrokeSvg>
  );
}

/** Corner radius of the mark tile: 22% of its size, in whole pixels. */
export function productMarkRadius(size: number): number {
  return Math.round(size * 0.22);
}

export function ProductMark({ size = 26 }: { size?: number }) {
  const style: JSX.CSSProperties = {
    display: "block",
    flexShrink: 0,
    borderRadius: `${productMarkRadius(size)}px`,
    boxShadow: "0 0 14px var(--acc-line)",
  };
  return (
    <svg width={size} height={size} viewBox="0 0 100 100" role="img" aria-label="qUELVo Zintu" style={style}>
      <rect width="100" height="100" rx="22" fill="#231f20" />
      <circle cx="76" cy="24" r="8" fill="#ffffff" />
      <text
        x="49"
        y="74"
        text-anchor="middle"
        fill="#ffffff"
        font-family="'Fraunces', Georgia, 'Times New Roman', serif"
        font-size="56"
        font-weight="500"
        letter-spacing="-2"
      >
        qU
      </text>
    </svg>
  );
}
