/**
 * Inline style pieces shared by the shell, the dashboard and the projects view.
 * They draw from the theme engine's tokens (--acc, --chip, --faint, …).
 */
import type { JSX } from "preact";

export type Style = JSX.CSSProperties;

export const hairline = "1px solid var(--hair)";

export const captionStyle: Style = {
  fontFamily: "var(--font-mono)",
  fontSize: "9px",
  letterSpacing: ".14em",
  textTransform: "uppercase",
  color: "var(--faint)",
  padding: "6px 12px 8px",
};

export const cardStyle: Style = {
  border: hairline,
  borderRadius: "16px",
  padding: "16px 18px",
  background: "var(--chip)",
};

export function square(size: number, color: string, radius = 3): Style {
  return { width: `${size}px`, height: `${size}px`, borderRadius: `${radius}px`, background: color, flex: "none" };
}

export function dot(size: number, color: string): Style {
  return { ...square(size, color, size / 2) };
}

/** A flat button reset so rows and chips can be real buttons. */
export const plainButton: Style = {
  display: "flex",
  alignItems: "center",
  textAlign: "left",
  cursor: "pointer",
  background: "none",
  border: "none",
  color: "inherit",
  font: "inherit",
  padding: 0,
};

/** A cell of a small grid of choices; the current one is set off with the accent. */
export function choiceCellStyle(current: boolean): Style {
  return {
    ...plainButton,
    gap: "8px",
    padding: "9px 10px",
    borderRadius: "10px",
    fontSize: "12.5px",
    fontWeight: current ? 600 : 500,
    color: current ? "var(--fg)" : "var(--muted)",
    background: current ? "var(--acc-soft)" : "var(--chip)",
    border: current ? "1px solid var(--acc-line)" : "1px solid transparent",
  };
}

export const ToneColors = {
  acc: "var(--acc)",
  danger: "var(--danger)",
  warn: "var(--warn)",
} as const;

/** The same tones for text, where the accent takes its readable shade. */
export const ToneTextColors: Readonly<Record<keyof typeof ToneColors, string>> = {
  ...ToneColors,
  acc: "var(--acc-fg)",
};
