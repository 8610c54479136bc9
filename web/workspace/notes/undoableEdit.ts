/**
 * Programmatic edits of a text area that the browser's own undo history records: the change is
 * reduced to the one stretch that differs and typed over the selection with the editing command
 * "insertText" (or "delete"), so Ctrl+Z and Ctrl+Shift+Z step through toolbar operations, block
 * insertions and typed pairs like through typing. Where the command is unavailable the value is
 * set directly (no undo, same text).
 */

export interface TextChange {
  /** Start and end of the replaced stretch in the old text. */
  start: number;
  end: number;
  insert: string;
}

/** The smallest single replacement that turns `before` into `after`, or null when they are equal. */
export function textChange(before: string, after: string): TextChange | null {
  if (before === after) return null;
  const limit = Math.min(before.length, after.length);
  let start = 0;
  while (start < limit && before.charCodeAt(start) === after.charCodeAt(start)) start++;
  let tail = 0;
  while (tail < limit - start && before.charCodeAt(before.length - 1 - tail) === after.charCodeAt(after.length - 1 - tail)) tail++;
  // Keep a surrogate pair whole on either side of the stretch.
  if (start > 0 && isHighSurrogate(before.charCodeAt(start - 1))) start--;
  if (tail > 0 && isLowSurrogate(before.charCodeAt(before.length - tail))) tail--;
  return { start, end: before.length - tail, insert: after.slice(start, after.length - tail) };
}

function isHighSurrogate(code: number): boolean {
  return code >= 0xd800 && code <= 0xdbff;
}

function isLowSurrogate(code: number): boolean {
  return code >= 0xdc00 && code <= 0xdfff;
}

/**
 * Makes the text area hold `next` with the selection `selStart`..`selEnd`, as one undoable step.
 * The text area fires its "input" event as for typing. Returns false when the browser could not
 * record the step and the value was set directly.
 */
export function applyUndoableEdit(el: HTMLTextAreaElement, next: string, selStart: number, selEnd: number): boolean {
  const change = textChange(el.value, next);
  let recorded = true;
  if (change) {
    if (el.ownerDocument.activeElement !== el) el.focus({ preventScroll: true });
    el.setSelectionRange(change.start, change.end);
    recorded = runEditCommand(el, change.insert);
    if (el.value !== next) {
      recorded = false;
      el.value = next;
    }
  }
  el.setSelectionRange(selStart, selEnd);
  return recorded;
}

function runEditCommand(el: HTMLTextAreaElement, insert: string): boolean {
  const doc = el.ownerDocument;
  if (typeof doc.execCommand !== "function") return false;
  try {
    return insert ? doc.execCommand("insertText", false, insert) : doc.execCommand("delete", false);
  } catch {
    return false;
  }
}
