/**
 * Keyboard focus for overlays (popovers, menus, drawers, the palette): focus moves in when
 * one opens, arrow keys move through its items, Tab stays inside a modal one, and closing
 * gives the focus back to the control that opened it instead of dropping it to the page.
 */
import type { RefObject } from "preact";
import { useLayoutEffect, useRef } from "preact/hooks";
import { rovingIndex, type RovingOptions } from "./kit/rovingFocus";

const focusableSelector = [
  "a[href]",
  "button:not([disabled])",
  "input:not([disabled]):not([type=hidden])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  "[tabindex]:not([tabindex='-1'])",
].join(",");

/**
 * The key's name, with Shift+Tab named "Tab" everywhere: the desktop window's engine reports
 * Shift+Tab (the keyboard's "left tab" key symbol) as "Unidentified" with the Tab key's code.
 */
export function keyName(event: Pick<KeyboardEvent, "key" | "code">): string {
  return event.key === "Unidentified" && event.code === "Tab" ? "Tab" : event.key;
}

/** The elements inside `container` that Tab reaches, in document order. */
export function focusablesIn(container: Element): HTMLElement[] {
  return [...container.querySelectorAll<HTMLElement>(focusableSelector)].filter((el) => el.tabIndex >= 0 && el.closest("[hidden]") === null);
}

/** True when the focus has nowhere useful to be: on the page body or nowhere. */
export function focusDropped(doc: Document): boolean {
  const active = doc.activeElement;
  return active === null || active === doc.body || active === doc.documentElement;
}

/**
 * Gives the focus back to `opener` when `open` turns false while the focus was inside `within`
 * or has dropped to the page (the item that held it was removed). A press elsewhere that put
 * the focus on another control leaves it there.
 */
export function useFocusReturn(
  open: boolean,
  opener: RefObject<HTMLElement> | (() => HTMLElement | null),
  within?: RefObject<HTMLElement>,
): void {
  const wasOpen = useRef(open);
  useLayoutEffect(() => {
    if (wasOpen.current && !open) {
      const target = typeof opener === "function" ? opener() : opener.current;
      const doc = target?.ownerDocument;
      if (target && doc && (focusDropped(doc) || (within?.current?.contains(doc.activeElement) ?? false))) target.focus();
    }
    wasOpen.current = open;
  }, [open]);
}

/** Moves the focus into a newly shown overlay: to its current item when it has one, else its first focusable element. */
export function useFocusOnOpen(container: RefObject<HTMLElement>, currentSelector?: string): void {
  useLayoutEffect(() => {
    const root = container.current;
    if (!root) return;
    const current = currentSelector ? root.querySelector<HTMLElement>(currentSelector) : null;
    (current ?? focusablesIn(root)[0])?.focus();
  }, []);
}

/**
 * Moves the focus among `items` for an arrow, Home or End key (as `rovingIndex` decides) and
 * returns the item that took it, or null when the key is no move here. Keys held with Alt,
 * Control or Meta are left to other shortcuts.
 */
export function moveFocusAmong(event: KeyboardEvent, items: readonly HTMLElement[], options: RovingOptions): HTMLElement | null {
  if (event.altKey || event.ctrlKey || event.metaKey) return null;
  const target = event.target instanceof Node ? event.target : null;
  const at = target ? items.findIndex((item) => item.contains(target)) : -1;
  const next = rovingIndex(event.key, at, items.length, options);
  if (next === null) return null;
  event.preventDefault();
  const item = items[next]!;
  item.focus();
  return item;
}

/**
 * Arrow keys in a tab list or radio group whose choice follows the focus: moves the focus among
 * the group's `selector` items (as `moveFocusAmong` does) and returns the one of `choices`
 * named by the reached item's `data-choice`, or null when the key moved nothing.
 */
export function choiceByArrow<T extends string>(event: KeyboardEvent, selector: string, choices: readonly T[], options: RovingOptions): T | null {
  const group = event.currentTarget;
  if (!(group instanceof Element)) return null;
  const reached = moveFocusAmong(event, [...group.querySelectorAll<HTMLElement>(selector)], options);
  return choices.find((choice) => choice === reached?.dataset.choice) ?? null;
}

/**
 * ArrowDown/ArrowUp (and Home/End) move the focus through the items matched by `selector`,
 * wrapping at the ends. Returns true when it handled the key.
 */
export function moveFocusByArrow(event: KeyboardEvent, container: Element, selector: string): boolean {
  return moveFocusAmong(event, [...container.querySelectorAll<HTMLElement>(selector)], { orientation: "vertical" }) !== null;
}

/** Keeps Tab and Shift+Tab inside a modal overlay, wrapping at its ends. */
export function keepTabInside(event: KeyboardEvent, container: Element): void {
  if (keyName(event) !== "Tab") return;
  const items = focusablesIn(container);
  const active = container.ownerDocument.activeElement;
  if (items.length === 0) {
    event.preventDefault();
    return;
  }
  const first = items[0]!;
  const last = items[items.length - 1]!;
  const outside = !container.contains(active);
  if (event.shiftKey && (active === first || outside)) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (active === last || outside)) {
    event.preventDefault();
    first.focus();
  }
}

/**
 * Focus for a modal dialog or drawer while it is shown: the focus moves to `initial` (else the
 * first focusable element) when it opens, Tab and Shift+Tab wrap inside it, Escape calls
 * `onEscape`, and when it goes away the focus returns to the element that had it before,
 * unless the person has put it on another control meanwhile.
 */
export function useModalFocus(container: RefObject<HTMLElement>, onEscape: () => void, initial?: RefObject<HTMLElement>): void {
  const escape = useRef(onEscape);
  escape.current = onEscape;
  // Registered as soon as the overlay is in the page, so a key pressed at once is not lost.
  useLayoutEffect(() => {
    const root = container.current;
    if (!root) return;
    const doc = root.ownerDocument;
    const opener = doc.activeElement instanceof HTMLElement && doc.activeElement !== doc.body ? doc.activeElement : null;
    (initial?.current ?? focusablesIn(root)[0] ?? root).focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        // The overlay's Escape only: the view beneath does not also act on it.
        event.preventDefault();
        event.stopPropagation();
        escape.current();
      } else keepTabInside(event, root);
    };
    doc.addEventListener("keydown", onKey, true);
    return () => {
      doc.removeEventListener("keydown", onKey, true);
      if (opener?.isConnected && (focusDropped(doc) || root.contains(doc.activeElement))) opener.focus();
    };
  }, []);
}

/**
 * When a screen replaces the one that held the focus (the control pressed went away with it),
 * the focus moves to `target` as the new screen appears instead of staying dropped on the page.
 * A focus the person has put somewhere else is left alone.
 */
export function useFocusIfDropped(target: RefObject<HTMLElement>): void {
  useLayoutEffect(() => {
    const el = target.current;
    if (el && focusDropped(el.ownerDocument)) el.focus({ preventScroll: true });
  }, []);
}
