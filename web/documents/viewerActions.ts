/**
 * Toolbar actions that leave the viewer: the clipboard, the window custom events and, in the
 * desktop, a second window showing the document.
 */
import { isDesktopShell } from "../core/host";
import { viewerWindowUrl } from "../core/viewerAddress";
import { pathBaseName } from "./viewerController";
import type { ViewerTab } from "./viewerTabs";

export const ViewerEvents = {
  addToContext: "quelvo:viewer:add-to-context",
  reveal: "quelvo:viewer:reveal",
  export: "quelvo:viewer:export",
} as const;

export function announce(name: string, detail: Record<string, unknown>): void {
  window.dispatchEvent(new CustomEvent(name, { detail }));
}

export function copyPath(path: string): void {
  try {
    void navigator.clipboard?.writeText(path).catch(() => undefined);
  } catch {
    /* no clipboard: nothing to do */
  }
}

/** Desktop only: a window labelled "viewer-<tab id>" on the app's own origin; failures are ignored. */
export function openInNewWindow(tab: ViewerTab): void {
  if (!isDesktopShell()) return;
  import("../native/window")
    .then(({ WebviewWindow }) => {
      new WebviewWindow(`viewer-${tab.id}`, {
        url: viewerWindowUrl(tab.path),
        title: pathBaseName(tab.path),
        width: 900,
        height: 1000,
      });
    })
    .catch(() => undefined);
}
