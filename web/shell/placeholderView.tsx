/**
 * Stand-in for a view that this build does not have yet, so its route, chip and
 * palette command already work and say plainly that the view is missing.
 */
import type { ComponentType } from "preact";
import { ShellIcon } from "./icons";

export function placeholderView(label: string, icon: string): ComponentType {
  function PlaceholderView() {
    return (
      <div class="surface-empty" data-placeholder-view={label} style={{ padding: "24px 30px" }}>
        <div style={{ color: "var(--acc)", display: "flex", justifyContent: "center" }}>
          <ShellIcon name={icon} size={42} />
        </div>
        <h2>{label}</h2>
        <p style={{ color: "var(--faint)", margin: 0, fontSize: "13px" }}>
          {label} is not part of this build yet.
        </p>
      </div>
    );
  }
  PlaceholderView.displayName = `Placeholder(${label})`;
  return PlaceholderView;
}
