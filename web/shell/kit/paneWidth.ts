/**
 * A pane width persisted per pane in browser storage as decimal text: read once when the
 * component is created, written on every change, always a whole number inside the range.
 */
import { useCallback, useState } from "preact/hooks";
import { readStored, writeStored } from "../../core/browserStorage";

export function clampPaneWidth(width: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, Math.round(width)));
}

/** The stored width when it is a non-zero number inside min..max; otherwise the default. */
export function storedPaneWidth(stored: string | null, fallback: number, min: number, max: number): number {
  if (stored === null || stored.trim() === "") return fallback;
  const value = Number(stored);
  if (!Number.isFinite(value) || value === 0 || value < min || value > max) return fallback;
  return value;
}

export function usePaneWidth(key: string, fallback: number, min: number, max: number): [number, (width: number) => void] {
  const [width, setState] = useState(() => storedPaneWidth(readStored(key), fallback, min, max));
  const setWidth = useCallback(
    (next: number) => {
      if (!Number.isFinite(next)) return;
      const clamped = clampPaneWidth(next, min, max);
      setState(clamped);
      writeStored(key, String(clamped));
    },
    [key, min, max],
  );
  return [width, setWidth];
}
