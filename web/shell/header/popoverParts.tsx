/**
 * Building blocks of the header popovers: the marked wrapper (button and panel),
 * the panel, its caption and its rows.
 */
import type { ComponentChildren } from "preact";
import { useRef } from "preact/hooks";
import { moveFocusByArrow, useFocusOnOpen, useFocusReturn } from "../keyboardFocus";
import { PopoverMarker, openPopover, type PopoverName } from "../popover";
import { captionStyle, hairline, plainButton, type Style } from "../styles";

/** `shrink` lets a header pill give up width (its label ellipsised) in a narrow window. */
export function PopoverWrapper(props: { children: ComponentChildren; name: PopoverName; shrink?: boolean }) {
  const style: Style = props.shrink ? { position: "relative", minWidth: 0, flex: "0 1 auto" } : { position: "relative", flex: "none" };
  const wrap = useRef<HTMLDivElement>(null);
  // Escape or a choice gives the focus back to the popover's button (its first child).
  useFocusReturn(openPopover.value === props.name, () => wrap.current?.querySelector<HTMLElement>(":scope > button") ?? null, wrap);
  return (
    <div ref={wrap} style={style} {...{ [PopoverMarker]: "" }} data-popover={props.name}>
      {props.children}
    </div>
  );
}

export function PopoverPanel(props: {
  name: PopoverName;
  align: "left" | "right";
  width: number;
  label: string;
  role?: "menu" | "dialog";
  children: ComponentChildren;
}) {
  return openPopover.value === props.name ? <OpenPanel {...props} /> : null;
}

/** Items the arrow keys move through: menu rows, or the cells and swatches of a dialog panel. */
const panelItems = "[role=menuitem], [role=dialog] button";

function OpenPanel(props: Parameters<typeof PopoverPanel>[0]) {
  const panel = useRef<HTMLDivElement>(null);
  // Opening moves the focus to the current choice (else the first item), so arrows work at once.
  useFocusOnOpen(panel, '[aria-current="true"], [aria-pressed="true"]');
  const style: Style = {
    position: "absolute",
    top: "42px",
    [props.align]: 0,
    zIndex: 41,
    width: `${props.width}px`,
    padding: "6px",
    borderRadius: "13px",
    background: "var(--center-bg)",
    backdropFilter: "blur(20px)",
    WebkitBackdropFilter: "blur(20px)",
    border: hairline,
    boxShadow: "0 24px 60px -24px rgba(0,0,0,.5)",
    animation: "talPop .16s ease",
  };
  return (
    <div
      ref={panel}
      style={style}
      role={props.role ?? "menu"}
      aria-label={props.label}
      data-popover-panel={props.name}
      onKeyDown={(event) => panel.current && moveFocusByArrow(event, panel.current, panelItems)}
    >
      {props.children}
    </div>
  );
}

export function Caption(props: { children: ComponentChildren; style?: Style }) {
  return <div style={{ ...captionStyle, ...props.style }}>{props.children}</div>;
}

export function PopoverRow(props: { current?: boolean; onChoose: () => void; children: ComponentChildren; label?: string }) {
  return (
    <button
      type="button"
      role="menuitem"
      aria-current={props.current ? "true" : undefined}
      aria-label={props.label}
      onClick={props.onChoose}
      style={{
        ...plainButton,
        width: "100%",
        gap: "10px",
        padding: "9px 12px",
        borderRadius: "9px",
        background: props.current ? "var(--acc-soft)" : "transparent",
        color: "var(--fg)",
      }}
    >
      {props.children}
    </button>
  );
}
