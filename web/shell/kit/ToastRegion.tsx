/**
 * The polite live region a toast is shown in. It stays in the page while no toast is shown:
 * screen readers announce what is put into a region that already exists, and rarely one that
 * is inserted together with its text. The toasts inside are positioned by their own classes,
 * so the region itself takes no room.
 */
import type { ComponentChildren } from "preact";

export function ToastRegion({ children }: { children?: ComponentChildren }) {
  return (
    <div class="zu-toast-region" role="status" aria-live="polite" aria-atomic="true">
      {children}
    </div>
  );
}
