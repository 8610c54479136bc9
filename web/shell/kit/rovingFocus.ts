/**
 * Where the arrow keys take the focus inside a composite widget (tabs, radio groups, toolbars,
 * list boxes, menus): the next or previous item along the widget's orientation, the first on
 * Home and the last on End.
 */

/** "both" takes the four arrows, as a radio group does. */
export type RovingOrientation = "horizontal" | "vertical" | "both";

export interface RovingOptions {
  orientation: RovingOrientation;
  /** Past either end the focus goes round to the other (default); false stops at the ends. */
  wrap?: boolean;
}

const Steps: Record<RovingOrientation, Readonly<Record<string, -1 | 1>>> = {
  horizontal: { ArrowLeft: -1, ArrowRight: 1 },
  vertical: { ArrowUp: -1, ArrowDown: 1 },
  both: { ArrowLeft: -1, ArrowUp: -1, ArrowRight: 1, ArrowDown: 1 },
};

/**
 * The index of the item `key` moves to among `count` items from `current` (−1 when no item
 * holds the focus: forward then goes to the first, backward to the last), or null when the
 * key is no move for this widget or there is no item.
 */
export function rovingIndex(key: string, current: number, count: number, options: RovingOptions): number | null {
  if (count <= 0) return null;
  if (key === "Home") return 0;
  if (key === "End") return count - 1;
  const step = Steps[options.orientation][key];
  if (step === undefined) return null;
  if (current < 0 || current >= count) return step === 1 ? 0 : count - 1;
  const next = current + step;
  if (options.wrap === false) return Math.min(count - 1, Math.max(0, next));
  return (next + count) % count;
}
