/**
 * The shell's one-line confirmation. `showToast` may be called from anywhere;
 * the shell shows `toastText` while it is not empty.
 */
import { signal } from "@preact/signals";

export const ToastLifetimeMs = 2400;

export const toastText = signal("");

let clearTimer: ReturnType<typeof setTimeout> | undefined;

/** Shows the text for the full lifetime; a newer text restarts the time. */
export function showToast(text: string): void {
  toastText.value = text;
  if (clearTimer !== undefined) clearTimeout(clearTimer);
  clearTimer = setTimeout(() => {
    clearTimer = undefined;
    toastText.value = "";
  }, ToastLifetimeMs);
}
