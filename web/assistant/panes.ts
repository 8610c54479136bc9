import { useRef } from "preact/hooks";
import { clampWidth, writePaneWidth, type PaneWidthRule } from "./paneWidths";

/**
 * Pointer handling of a pane handle: the width follows the pointer from where it was
 * pressed (growing to the right, or to the left for a pane on the right side).
 */
export function usePaneDrag(rule: PaneWidthRule, width: number, setWidth: (w: number) => void, direction: 1 | -1) {
  const widthRef = useRef(width);
  widthRef.current = width;
  return (down: PointerEvent) => {
    down.preventDefault();
    const startX = down.clientX;
    const startWidth = widthRef.current;
    let dragged: number | undefined;
    const move = (e: PointerEvent) => {
      dragged = clampWidth(rule, startWidth + direction * (e.clientX - startX));
      setWidth(dragged);
    };
    // Stored once per drag rather than on every pointer move.
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      window.removeEventListener("pointercancel", up);
      if (dragged !== undefined) writePaneWidth(rule, dragged);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
    window.addEventListener("pointercancel", up);
  };
}
