/**
 * How wide the document canvas is shown beside the current view. The view comes first: the
 * canvas narrows from the width the person set down to its own minimum so that the view keeps
 * a comfortable width, then the view gives up width down to its hard minimum, and when even
 * that leaves the canvas too little room the canvas lies over the view at the set width.
 */

/** The narrowest the canvas is shown beside the view; below this it lies over the view. */
export const CANVAS_MIN_BESIDE = 300;
/** The width a view keeps while the canvas can still narrow. */
export const VIEW_COMFORT_WIDTH = 560;
/** The hard minimum of a view that does not declare its own. */
export const DEFAULT_VIEW_MIN_WIDTH = 420;

export interface CanvasFitInput {
  /** The width of the row that holds the view and the canvas. */
  rowWidth: number;
  /** The narrowest the current view may become. */
  viewMinWidth: number;
  /** The canvas width the person set. */
  preferredWidth: number;
}

export interface CanvasFit {
  width: number;
  /** True when the canvas lies over the view instead of beside it. */
  overlay: boolean;
}

export function shownCanvasWidth({ rowWidth, viewMinWidth, preferredWidth }: CanvasFitInput): CanvasFit {
  const row = Math.max(0, Math.floor(rowWidth));
  const preferred = Math.max(CANVAS_MIN_BESIDE, Math.round(preferredWidth));
  const comfort = Math.max(viewMinWidth, VIEW_COMFORT_WIDTH);
  const beside = Math.min(preferred, Math.max(CANVAS_MIN_BESIDE, row - comfort));
  if (row - beside >= viewMinWidth) return { width: beside, overlay: false };
  return { width: Math.min(preferred, row), overlay: true };
}
