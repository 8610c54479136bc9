/**
 * Whether a layer lies over the current view (the document canvas does when the window leaves
 * no room beside the view). The shell then makes the view inert: it takes no focus and no
 * pointer, so Tab does not walk through controls nobody can see.
 */
import { signal } from "@preact/signals";

export const viewCovered = signal(false);

/** Whether a view's own window-wide keys (j/k, Control+Z for Undo) may act: not while it lies covered. */
export const viewKeysAllowed = (): boolean => !viewCovered.peek();
