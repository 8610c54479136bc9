/**
 * Places in the shell for parts that this build does not have yet: the Presence
 * sidebar column and the document canvas beside the current view. Replace the
 * bodies here when those parts land; the shell's layout around them stays.
 */
import { hairline } from "./styles";

export function PresenceColumn() {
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

/** The document canvas: nothing until documents can be opened. */
export function DocumentCanvasSlot() {
  return null;
}
