/**
 * A vertical separator between two panes. A drag reports each pointer movement since the
 * previous one to `onDrag`; the owner adds it to its pane width. A drag ends on pointer-up,
 * on pointer-cancel and when the separator leaves the page.
 */
import { useEffect, useRef, useState } from "preact/hooks";

export interface PaneSplitterProps {
  onDrag: (dx: number) => void;
}

export function PaneSplitter({ onDrag }: PaneSplitterProps) {
  const [dragging, setDragging] = useState(false);
  const onDragRef = useRef(onDrag);
  onDragRef.current = onDrag;
  const endDrag = useRef<(() => void) | null>(null);

  useEffect(() => () => endDrag.current?.(), []);

  const down = (event: PointerEvent) => {
    event.preventDefault();
    endDrag.current?.();
    let lastX = event.clientX;
    const move = (e: PointerEvent) => {
      const dx = e.clientX - lastX;
      lastX = e.clientX;
      if (dx !== 0) onDragRef.current(dx);
    };
    const end = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", end);
      window.removeEventListener("pointercancel", end);
      endDrag.current = null;
      setDragging(false);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", end);
    window.addEventListener("pointercancel", end);
    endDrag.current = end;
    setDragging(true);
  };

  return (
    <div
      class={dragging ? "w3-split is-drag" : "w3-split"}
      role="separator"
      aria-orientation="vertical"
      onPointerDown={down}
    />
  );
}
