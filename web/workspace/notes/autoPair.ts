/**
 * Typed pairs in the note text: an opening character inserts its closing partner (or wraps
 * the selection); typing the closing character right before an identical one steps over it;
 * quotes and backticks typed right after a letter or digit are left alone (apostrophes in
 * words, closing quotes).
 */

export interface TextEdit {
  text: string;
  selStart: number;
  selEnd: number;
}

export type PairTable = Readonly<Record<string, string>>;

const SAME_CHARACTER_PAIRS = new Set(["'", '"', "`"]);

/** The edit for a typed key, or null when the key is typed as usual. */
export function autoPairEdit(pairs: PairTable, text: string, selStart: number, selEnd: number, key: string): TextEdit | null {
  const closers = new Set(Object.values(pairs));
  const opens = Object.hasOwn(pairs, key);
  if (selStart === selEnd && closers.has(key) && text[selStart] === key) {
    return { text, selStart: selStart + 1, selEnd: selStart + 1 };
  }
  if (!opens) return null;
  const close = pairs[key];
  if (selStart !== selEnd) {
    const wrapped = text.slice(0, selStart) + key + text.slice(selStart, selEnd) + close + text.slice(selEnd);
    return { text: wrapped, selStart: selStart + 1, selEnd: selEnd + 1 };
  }
  if (SAME_CHARACTER_PAIRS.has(key) && selStart > 0 && /\w/.test(text[selStart - 1])) return null;
  const inserted = text.slice(0, selStart) + key + close + text.slice(selStart);
  return { text: inserted, selStart: selStart + 1, selEnd: selStart + 1 };
}
