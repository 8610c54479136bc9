/**
 * Where the keyboard goes when the item that held it leaves a list (deleted, or gone from a
 * list read again): to the item that took its place, else the one before it, so the focus stays
 * in the list instead of falling to the page.
 */
import { useLayoutEffect, useRef } from "preact/hooks";
import { focusDropped } from "../keyboardFocus";

/**
 * The item of `before` that takes the place of the `removed` ones once the list shows `after`:
 * the first one still shown after the first removed item, else the nearest one still shown
 * before it; null when none is left (or none of `removed` was in the list).
 */
export function neighbourAfterRemoval<K>(before: readonly K[], after: readonly K[], removed: readonly K[]): K | null {
  const gone = new Set(removed);
  const kept = new Set(after);
  const at = before.findIndex((key) => gone.has(key));
  if (at < 0) return null;
  for (let i = at + 1; i < before.length; i++) if (kept.has(before[i]!) && !gone.has(before[i]!)) return before[i]!;
  for (let i = at - 1; i >= 0; i--) if (kept.has(before[i]!) && !gone.has(before[i]!)) return before[i]!;
  return null;
}

export interface RemovalFocus<K> {
  /** Announces that `removed` are about to leave the list: once they have, the focus goes to their neighbour. */
  expect(removed: readonly K[]): void;
  /** The removal did not happen (cancelled or failed): nothing is followed. */
  cancel(): void;
}

/**
 * Follows an announced removal from the list of `keys`: when the list drawn no longer holds the
 * removed items and the focus has fallen to the page, `focusFor` the neighbour takes it (`focusFor`
 * gets null when no item is left, for a place near the list). A focus the person put on another
 * control stays there.
 */
export function useFocusAfterRemoval<K>(keys: readonly K[], focusFor: (key: K | null) => HTMLElement | null | undefined): RemovalFocus<K> {
  const latestKeys = useRef(keys);
  latestKeys.current = keys;
  const pending = useRef<{ removed: readonly K[]; before: readonly K[] } | null>(null);
  const focusRef = useRef(focusFor);
  focusRef.current = focusFor;
  useLayoutEffect(() => {
    const wanted = pending.current;
    if (!wanted) return;
    const shown = new Set(keys);
    if (wanted.removed.some((key) => shown.has(key))) return;
    pending.current = null;
    if (!focusDropped(document)) return;
    focusRef.current(neighbourAfterRemoval(wanted.before, keys, wanted.removed))?.focus();
  });
  const control = useRef<RemovalFocus<K>>({
    expect: (removed) => (pending.current = { removed, before: latestKeys.current }),
    cancel: () => (pending.current = null),
  });
  return control.current;
}
