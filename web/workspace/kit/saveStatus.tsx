/** The save indicator of the autosaving editors: a spinner while saving, else a dot and a text. */
import type { SaveState } from "./autosave";

export function saveStatusText(state: SaveState): string {
  switch (state) {
    case "saving":
      return "Saving…";
    case "saved":
      return "Saved";
    case "queued":
      return "Will be sent when you're back online";
    case "error":
      return "Save failed";
    default:
      return "";
  }
}

export function SaveIndicator({ state }: { state: SaveState }) {
  const text = saveStatusText(state);
  return (
    <span class={`w3-save w3-save--${state}`} role="status" aria-live="polite">
      {state === "saving" ? <span class="w3-spin" aria-hidden="true" /> : text ? <span class="w3-dot" aria-hidden="true" /> : null}
      {text}
    </span>
  );
}
