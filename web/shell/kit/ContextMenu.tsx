/**
 * A floating menu at the pointer. While it is shown, any click, context-menu event or loss
 * of window focus closes it; clicks inside it do not propagate. The right-click that opened
 * it does not close it: listening starts after that event has finished. Escape and Tab close it
 * too, arrow keys (and Home/End) move through its items, and focus returns to the element that
 * had it when the menu opened.
 */
import { useLayoutEffect, useRef } from "preact/hooks";
import { Icon } from "../icons";
import { keyName, moveFocusByArrow } from "../keyboardFocus";

export interface ContextMenuItem {
  label: string;
  icon: string;
  run: () => void;
  danger?: boolean;
}

export interface ContextMenuProps {
  x: number;
  y: number;
  items: readonly ContextMenuItem[];
  onClose: () => void;
}

const MENU_WIDTH = 190;
const ITEM_HEIGHT = 36;
const FRAME_HEIGHT = 16;

/** Where a menu opened from the keyboard on `element` appears: at its lower left, inside the window. */
export function menuPointFor(element: Element): { x: number; y: number } {
  const box = element.getBoundingClientRect();
  return { x: Math.round(box.left + 12), y: Math.round(box.bottom) };
}

/** True for the keys that open a row's menu from the keyboard: the Menu key and Shift+F10. */
export function isMenuKey(event: KeyboardEvent): boolean {
  return event.key === "ContextMenu" || (event.key === "F10" && event.shiftKey);
}

/** Top-left corner of a menu opened at (x, y) so it stays inside the window; never right of x or below y. */
export function contextMenuPosition(
  x: number,
  y: number,
  itemCount: number,
  viewport: { width: number; height: number },
): { left: number; top: number } {
  return {
    left: Math.min(x, viewport.width - MENU_WIDTH),
    top: Math.min(y, viewport.height - (ITEM_HEIGHT * itemCount + FRAME_HEIGHT)),
  };
}

export function ContextMenu({ x, y, items, onClose }: ContextMenuProps) {
  const onCloseRef = useRef(onClose);
  onCloseRef.current = onClose;
  const firstItem = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);

  // The focus moves in, and keys are heard, as the menu is drawn: an arrow pressed at once is not lost.
  useLayoutEffect(() => {
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const menuElement = menu.current;
    const close = () => onCloseRef.current();
    const escape = (e: KeyboardEvent) => {
      if (e.key === "Escape" || keyName(e) === "Tab") {
        e.preventDefault();
        close();
      }
    };
    // Start listening after the event that opened the menu has finished dispatching.
    const timer = window.setTimeout(() => {
      window.addEventListener("click", close);
      window.addEventListener("contextmenu", close);
      window.addEventListener("blur", close);
    }, 0);
    window.addEventListener("keydown", escape);
    firstItem.current?.focus({ preventScroll: true });
    return () => {
      window.clearTimeout(timer);
      window.removeEventListener("click", close);
      window.removeEventListener("contextmenu", close);
      window.removeEventListener("blur", close);
      window.removeEventListener("keydown", escape);
      // Focus goes back to where it was unless the person has moved it elsewhere meanwhile.
      const focused = document.activeElement;
      const focusInMenu = focused === document.body || (focused !== null && menuElement?.contains(focused));
      if (focusInMenu && opener?.isConnected) opener.focus({ preventScroll: true });
    };
  }, []);

  const { left, top } = contextMenuPosition(x, y, items.length, { width: window.innerWidth, height: window.innerHeight });
  return (
    <div
      ref={menu}
      class="w3-menu"
      role="menu"
      style={{ left: `${left}px`, top: `${top}px` }}
      onClick={(e) => e.stopPropagation()}
      onKeyDown={(e) => {
        if (menu.current) moveFocusByArrow(e, menu.current, "[role=menuitem]");
      }}
      onContextMenu={(e) => {
        e.preventDefault();
        e.stopPropagation();
      }}
    >
      {items.map((item, index) => (
        <button
          key={item.label}
          ref={index === 0 ? firstItem : undefined}
          type="button"
          role="menuitem"
          tabIndex={index === 0 ? 0 : -1}
          class={item.danger ? "is-danger" : undefined}
          onClick={() => item.run()}
        >
          <Icon name={item.icon} size={15} glow={false} /> {item.label}
        </button>
      ))}
    </div>
  );
}
