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
import { hairline } from "./styles";

export interface SlotRow {
  label: string;
  load: LoadComponent;
}

/** Stand-in for the Presence column until it is built. */
function PresencePlaceholder() {
  return (
    <aside
      aria-label="Presence"
      data-presence-placeholder
      style={{
        width: "344px",
        flex: "none",
        display: "flex",
        flexDirection: "column",
        borderLeft: hairline,
        background: "var(--sidebar-bg)",
        backdropFilter: "blur(16px)",
        WebkitBackdropFilter: "blur(16px)",
      }}
    >
      <div style={{ margin: "auto", padding: "24px", textAlign: "center", color: "var(--faint)", fontSize: "12.5px" }}>
        Presence is not part of this build yet.
      </div>
    </aside>
  );
}

export const SlotTable = {
  presence: { label: "Presence", load: () => PresencePlaceholder },
  documentCanvas: { label: "Document canvas", load: () => import("../documents/DocumentCanvas").then((m) => m.DocumentCanvas) },
} satisfies Record<string, SlotRow>;

export const PresenceColumn = lazyComponent(SlotTable.presence.load, { label: SlotTable.presence.label, quiet: true });
export const DocumentCanvasSlot = lazyComponent(SlotTable.documentCanvas.load, { label: SlotTable.documentCanvas.label, quiet: true });
