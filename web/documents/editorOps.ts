/**
 * Markdown editing operations of the note editor: pure functions of (text, selection).
 *
 * - `applyEditorOp(text, selStart, selEnd, kind)`: line prefixes, inline marks, code, links, tables.
 * - `toggleInlineMark`: wraps or unwraps the selection in a mark such as "**".
 * - `AutoPairs`: the characters the editor closes by itself.
 */

export interface EditorEdit {
  text: string;
  selStart: number;
  selEnd: number;
}

export type EditorOpKind = "heading" | "bullet" | "checkbox" | "bold" | "italic" | "code" | "link" | "table";

export const AutoPairs: Readonly<Record<string, string>> = {
  "(": ")",
  "[": "]",
  "{": "}",
  "`": "`",
  '"': '"',
  "'": "'",
};

export const TableTemplate = "\n| Column | Column |\n| --- | --- |\n| Cell | Cell |\n";

const LinePrefixes: Readonly<Record<string, string>> = { heading: "## ", bullet: "- ", checkbox: "- [ ] " };

function replaceRange(text: string, start: number, end: number, insert: string): string {
  return text.slice(0, start) + insert + text.slice(end);
}

function toggleLinePrefix(text: string, selStart: number, selEnd: number, prefix: string): EditorEdit {
  const lineStart = text.lastIndexOf("\n", selStart - 1) + 1;
  if (text.startsWith(prefix, lineStart)) {
    const back = (pos: number) => Math.max(lineStart, pos - prefix.length);
    return { text: replaceRange(text, lineStart, lineStart + prefix.length, ""), selStart: back(selStart), selEnd: back(selEnd) };
  }
  return {
    text: replaceRange(text, lineStart, lineStart, prefix),
    selStart: selStart + prefix.length,
    selEnd: selEnd + prefix.length,
  };
}

export function toggleInlineMark(text: string, start: number, end: number, mark: string, placeholder: string): EditorEdit {
  const n = mark.length;
  if (start >= n && text.slice(start - n, start) === mark && text.slice(end, end + n) === mark) {
    const unwrapped = text.slice(0, start - n) + text.slice(start, end) + text.slice(end + n);
    return { text: unwrapped, selStart: start - n, selEnd: end - n };
  }
  const selected = text.slice(start, end);
  if (selected.length >= 2 * n && selected.startsWith(mark) && selected.endsWith(mark)) {
    const inner = selected.slice(n, selected.length - n);
    return { text: replaceRange(text, start, end, inner), selStart: start, selEnd: start + inner.length };
  }
  const body = selected === "" ? placeholder : selected;
  return { text: replaceRange(text, start, end, mark + body + mark), selStart: start + n, selEnd: start + n + body.length };
}

export function applyEditorOp(text: string, selStart: number, selEnd: number, kind: string): EditorEdit {
  const start = Math.max(0, Math.min(selStart, selEnd, text.length));
  const end = Math.max(start, Math.min(Math.max(selStart, selEnd), text.length));
  const selected = text.slice(start, end);
  const prefix = Object.hasOwn(LinePrefixes, kind) ? LinePrefixes[kind] : undefined;
  if (prefix !== undefined) return toggleLinePrefix(text, start, end, prefix);
  switch (kind) {
    case "bold":
      return toggleInlineMark(text, start, end, "**", "bold text");
    case "italic":
      return toggleInlineMark(text, start, end, "_", "italic");
    case "code":
      if (selected.includes("\n")) {
        return { text: replaceRange(text, start, end, "```\n" + selected + "\n```"), selStart: start + 4, selEnd: start + 4 + selected.length };
      }
      return toggleInlineMark(text, start, end, "`", "code");
    case "link": {
      const label = selected === "" ? "text" : selected;
      const from = start + label.length + 3;
      return { text: replaceRange(text, start, end, `[${label}](https://)`), selStart: from, selEnd: from + 8 };
    }
    case "table":
      return { text: replaceRange(text, start, end, TableTemplate), selStart: start + TableTemplate.length, selEnd: start + TableTemplate.length };
    default:
      return { text, selStart, selEnd };
  }
}
