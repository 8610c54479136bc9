/**
 * Places in the shell's layout that later parts fill: the Presence column beside
 * everything and the document canvas beside the current view. Each slot is one
 * row; a part fills its slot by changing the row's `load` to a lazy import, e.g.
 *
 *   documentCanvas: { label: "Document canvas", load: () => import("../documents/DocumentCanvas").then((m) => m.DocumentCanvas) },
 *
 * The slot's component reads its own stores; the shell passes it no props. The
 * layout around the slots stays as it is. Nothing is shown while a slot's code
 * loads.
 */
import { lazyComponent, type LoadComponent } from "./lazyView";

export interface SlotRow {
  label: string;
  load: LoadComponent;
}

export const SlotTable = {
  presence: { label: "Presence", load: () => import("../assistant/presence/PresenceSidebar").then((m) => m.PresenceSidebar) },
  documentCanvas: { label: "Document canvas", load: () => import("../documents/DocumentCanvas").then((m) => m.DocumentCanvas) },
} satisfies Record<string, SlotRow>;

export const PresenceColumn = lazyComponent(SlotTable.presence.load, { label: SlotTable.presence.label, quiet: true });
export const DocumentCanvasSlot = lazyComponent(SlotTable.documentCanvas.load, { label: SlotTable.documentCanvas.label, quiet: true });

/**
 * The whole page of a window opened to show one document (its address names the path, see
 * core/viewerAddress.ts): the viewer alone, in place of the shell.
 */
export const ViewerWindowPage = lazyComponent<{ path: string }>(() => import("../documents/ViewerWindow").then((m) => m.ViewerWindow), {
  label: "the document",
});
