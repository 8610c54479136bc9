/**
 * Tab past a widget that keeps Tab for itself inside (a grid moves between its cells): from the
 * widget's own box the keyboard goes on to what follows it in the page, or back to what precedes it.
 */
import { focusablesIn } from "../keyboardFocus";

/**
 * The element Tab (Shift+Tab when `backwards`) reaches from `container` skipping everything
 * inside it: the first focusable element after it in the page, or the last one before it;
 * null when there is none. Inert parts of the page are skipped, as the browser skips them.
 */
export function focusablePast(container: Element, backwards: boolean): HTMLElement | null {
  const outside = focusablesIn(container.ownerDocument.body).filter((el) => !container.contains(el) && el.closest("[inert]") === null);
  if (backwards) {
    const before = outside.filter((el) => container.compareDocumentPosition(el) & Node.DOCUMENT_POSITION_PRECEDING);
    return before.at(-1) ?? null;
  }
  return outside.find((el) => container.compareDocumentPosition(el) & Node.DOCUMENT_POSITION_FOLLOWING) ?? null;
}
