/**
 * The Situation panel that slides in from the left: greeting, navigation grid
 * and the project list. The scrim, the close button, a navigation cell and a
 * project row close it; Escape does not.
 */
import { signal } from "@preact/signals";
import type { RefObject } from "preact";
import { useLayoutEffect, useRef } from "preact/hooks";
import { navigate } from "../core/router";
import { shortDate } from "./home/dashboard";
import { ShellIcon } from "./icons";
import { focusablesIn } from "./keyboardFocus";
import { NavigationTable, preloadView } from "./navigation";
import { projectCountText, projectKey, projectList, projectName, setFocusedProject } from "./projectFocus";
import { captionStyle, choiceCellStyle, hairline, plainButton, square, type Style } from "./styles";

export const situationOpen = signal(false);

const close = () => (situationOpen.value = false);

const rowStyle: Style = {
  ...plainButton,
  width: "100%",
  gap: "11px",
  padding: "11px 13px",
  borderRadius: "11px",
  background: "var(--chip)",
  color: "var(--fg)",
};

export function SituationPanel(props: { currentKey: string }) {
  return situationOpen.value ? <OpenPanel currentKey={props.currentKey} /> : null;
}

/**
 * The focus moves into the panel as it opens, and back to the control that opened it when it
 * closes, unless the person has put it somewhere else meanwhile (a navigation cell's view).
 */
function usePanelFocus(panel: RefObject<HTMLElement>): void {
  useLayoutEffect(() => {
    const root = panel.current;
    if (!root) return;
    const doc = root.ownerDocument;
    const opener = doc.activeElement instanceof HTMLElement && doc.activeElement !== doc.body ? doc.activeElement : null;
    focusablesIn(root)[0]?.focus();
    return () => {
      const active = doc.activeElement;
      const dropped = active === null || active === doc.body || root.contains(active);
      if (opener?.isConnected && dropped) opener.focus();
    };
  }, []);
}

function OpenPanel(props: { currentKey: string }) {
  const panel = useRef<HTMLElement>(null);
  usePanelFocus(panel);
  const chooseProject = (key: string) => {
    setFocusedProject(key);
    navigate("/projects");
    close();
  };
  return (
    <>
      <div style={{ position: "fixed", inset: 0, zIndex: 50, background: "rgba(0,0,0,.28)" }} onClick={close} data-situation-scrim />
      <aside
        ref={panel}
        class="zu-noscroll"
        aria-label="Situation panel"
        style={{
          position: "fixed",
          top: 0,
          bottom: 0,
          left: 0,
          zIndex: 51,
          width: "340px",
          padding: "22px 22px 30px",
          overflowY: "auto",
          background: "var(--center-bg)",
          backdropFilter: "blur(24px)",
          WebkitBackdropFilter: "blur(24px)",
          borderRight: hairline,
          boxShadow: "30px 0 80px -30px rgba(0,0,0,.5)",
          animation: "talSlideL .3s cubic-bezier(.16, 1, .3, 1)",
        }}
      >
        <div style={{ display: "flex", alignItems: "center", gap: "10px", marginBottom: "20px" }}>
          <span
            style={{
              width: "34px",
              height: "34px",
              borderRadius: "50%",
              flex: "none",
              display: "grid",
              placeItems: "center",
              background: "var(--acc-soft)",
              color: "var(--acc-fg)",
              border: "1px solid var(--acc-line)",
              fontSize: "13px",
              fontWeight: 700,
            }}
          >
            VO
          </span>
          <div style={{ flex: 1 }}>
            <div style={{ fontFamily: "var(--font-display)", fontSize: "22px", lineHeight: 1.1 }}>Hello, Owner</div>
            <div style={{ fontSize: "11.5px", color: "var(--faint)" }}>{shortDate(new Date())}</div>
          </div>
          <button type="button" aria-label="Close" title="Close" onClick={close} style={{ ...plainButton, color: "var(--faint)" }}>
            <ShellIcon name="close" size={15} />
          </button>
        </div>

        <div style={{ ...captionStyle, fontSize: "9.5px", padding: 0, marginBottom: "9px" }}>Navigate</div>
        <div style={{ display: "grid", gridTemplateColumns: "1fr 1fr", gap: "6px", marginBottom: "22px" }}>
          {NavigationTable.map((entry) => {
            const current = entry.key === props.currentKey;
            return (
              <button
                type="button"
                key={entry.key}
                onClick={() => {
                  navigate(entry.route);
                  close();
                }}
                onPointerEnter={() => preloadView(entry.key)}
                onFocus={() => preloadView(entry.key)}
                style={choiceCellStyle(current)}
              >
                <ShellIcon name={entry.icon} size={16} color={current ? "var(--acc)" : "currentColor"} />
                {entry.label}
              </button>
            );
          })}
        </div>

        <div style={{ ...captionStyle, fontSize: "9.5px", padding: 0, marginBottom: "9px" }}>Your projects</div>
        <div style={{ display: "flex", flexDirection: "column", gap: "6px" }}>
          <button type="button" style={rowStyle} onClick={() => chooseProject("")}>
            <span style={square(8, "var(--faint)")} />
            <span style={{ fontSize: "13px", fontWeight: 500 }}>All work</span>
          </button>
          {projectList.value.map((project, i) => {
            const key = projectKey(project);
            const count = projectCountText(project);
            return (
              <button type="button" key={`${i}:${key}`} style={rowStyle} onClick={() => chooseProject(key)}>
                <span style={square(8, "var(--acc)")} />
                <span style={{ flex: 1, fontSize: "13px", fontWeight: 500, minWidth: 0 }}>{projectName(project)}</span>
                {count !== "" && <span style={{ fontSize: "11px", color: "var(--faint)" }}>{count}</span>}
              </button>
            );
          })}
        </div>
      </aside>
    </>
  );
}
