/**
 * The signed-in window layout: background, header, open-views strip, the current
 * view beside the document canvas, the Presence column, the Situation panel, the
 * toast and the command palette. It owns no server data: it reads the
 * organisation stores, the router, the project focus and the appearance.
 */
import { effect } from "@preact/signals";
import { useLayoutEffect } from "preact/hooks";
import { AMBIENT_CLASS, startAmbientMotion } from "./ambientMotion";
import { currentRoute, pathOfRoute } from "../core/router";
import { Header } from "./header/Header";
import { viewKeyForRoute } from "./navigation";
import { openViews, withVisited } from "./openViews";
import { OpenViewsStrip } from "./OpenViewsStrip";
import { CommandPalette } from "./palette/CommandPalette";
import { togglePalette } from "./palette/commands";
import { registerShellCommands } from "./palette/shellCommands";
import { PopoverMarker, closePopover, openPopover } from "./popover";
import { loadProjects } from "./projectFocus";
import { DocumentCanvasSlot, PresenceColumn } from "./slots";
import { SituationPanel } from "./SituationPanel";
import { currentTheme } from "./theme";
import { ToastLine } from "./ToastLine";
import { viewForKey } from "./views";
import { viewCovered } from "./viewCover";

/** Command/Control+K toggles the palette wherever the focus is. */
function isPaletteShortcut(event: KeyboardEvent): boolean {
  return (event.metaKey || event.ctrlKey) && event.key.toLowerCase() === "k";
}

function onWindowKey(event: KeyboardEvent): void {
  if (isPaletteShortcut(event)) {
    event.preventDefault();
    event.stopPropagation();
    togglePalette();
  } else if (event.key === "Escape" && openPopover.value !== "") {
    // Taken by the popover: a layer beneath it (the canvas over the view) stays open.
    event.preventDefault();
    closePopover();
  }
}

/** A press outside every popover wrapper closes the open popover (caught before it reaches its target). */
function onWindowPress(event: PointerEvent): void {
  if (openPopover.value === "") return;
  const target = event.target;
  if (target instanceof Element && target.closest(`[${PopoverMarker}]`)) return;
  closePopover();
}

/** Starts the shell before its first paint, so the keyboard works as soon as it is seen. */
function useShellStart(): void {
  useLayoutEffect(() => {
    void loadProjects();
    registerShellCommands();
    window.addEventListener("keydown", onWindowKey, true);
    window.addEventListener("pointerdown", onWindowPress, true);
    const stopAmbient = startAmbientMotion();
    // Every visited view (other than home) gets a chip, in the order of first visit.
    const stopTracking = effect(() => {
      const key = viewKeyForRoute(pathOfRoute(currentRoute.value));
      const list = openViews.peek();
      const next = withVisited(list, key);
      if (next.length !== list.length) openViews.value = next;
    });
    return () => {
      window.removeEventListener("keydown", onWindowKey, true);
      window.removeEventListener("pointerdown", onWindowPress, true);
      stopAmbient();
      stopTracking();
    };
  }, []);
}

function Background() {
  return (
    <div aria-hidden="true" style={{ position: "absolute", inset: 0, zIndex: 0, overflow: "hidden", pointerEvents: "none" }}>
      <div style={{ position: "absolute", inset: 0, background: "var(--zu-bg)" }} />
      <div
        style={{
          position: "absolute",
          inset: 0,
          backgroundImage:
            "linear-gradient(var(--grid) 1px, transparent 1px), linear-gradient(90deg, var(--grid) 1px, transparent 1px)",
          backgroundSize: "48px 48px",
        }}
      />
      {/* Breathes through transform and opacity only, on a layer of its own drawn once, and
          rests while nobody is watching (see ambientMotion). */}
      <div
        class={AMBIENT_CLASS}
        style={{
          position: "absolute",
          willChange: "transform, opacity",
          contain: "strict",
          width: "640px",
          height: "640px",
          left: "calc(46% - 320px)",
          top: "calc(34% - 320px)",
          borderRadius: "50%",
          background: "radial-gradient(circle, var(--acc-soft) 0%, transparent 70%)",
          opacity: currentTheme.value === "dark" ? 0.7 : 0.5,
          animation: "talBreath 7s ease-in-out infinite",
        }}
      />
    </div>
  );
}

export function AppShell() {
  useShellStart();
  const key = viewKeyForRoute(pathOfRoute(currentRoute.value));
  const View = viewForKey(key);

  return (
    <div
      data-app-shell
      style={{
        position: "fixed",
        inset: 0,
        overflow: "hidden",
        display: "flex",
        color: "var(--fg)",
        fontFamily: "var(--font-sans)",
        fontSize: "14px",
      }}
    >
      <Background />
      <div style={{ position: "relative", zIndex: 2, display: "flex", flex: 1, minWidth: 0 }}>
        <div style={{ flex: "1 1 0", minWidth: 0, display: "flex", flexDirection: "column" }}>
          <Header />
          <OpenViewsStrip currentKey={key} />
          <div style={{ position: "relative", flex: 1, minHeight: 0, display: "flex" }}>
            <main
              key={key}
              class="zu-noscroll"
              data-view-key={key}
              // Under the document canvas lying over it, the view takes no focus or pointer.
              inert={viewCovered.value}
              style={{
                position: "relative",
                flex: "1 1 0",
                // The document canvas beside the view sizes itself so that the view keeps a usable width.
                minWidth: 0,
                // Views lay themselves out by the width they are given (`@container view`), which
                // the window and the canvas beside them decide together.
                containerType: "inline-size",
                containerName: "view",
                overflowY: "auto",
                overflowX: "hidden",
                animation: "talFadeUp .32s cubic-bezier(.16, 1, .3, 1)",
              }}
            >
              <View />
            </main>
            <DocumentCanvasSlot />
          </div>
        </div>
        <PresenceColumn />
      </div>
      <SituationPanel currentKey={key} />
      <ToastLine />
      <CommandPalette />
    </div>
  );
}
