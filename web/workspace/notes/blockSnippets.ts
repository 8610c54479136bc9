/**
 * The slash menu's blocks: which blocks a "/query" at the start of a line offers, and
 * inserting one in place of the "/query" with the caret where the block wants it.
 */

export interface BlockSnippet {
  key: string;
  label: string;
  desc: string;
  snippet: string;
  icon: string;
  /** Characters back from the end of the snippet where the caret goes. */
  caretBack: number;
}

const FENCE = "```";
const TABLE = "\n| Column | Column |\n| --- | --- |\n| Cell | Cell |\n";

export const BlockSnippets: readonly BlockSnippet[] = [
  { key: "h1", label: "Heading 1", desc: "# ", snippet: "# ", icon: "edit", caretBack: 0 },
  { key: "h2", label: "Heading 2", desc: "## ", snippet: "## ", icon: "edit", caretBack: 0 },
  { key: "todo", label: "To-do", desc: "checkbox", snippet: "- [ ] ", icon: "check", caretBack: 0 },
  { key: "bullet", label: "Bullet list", desc: "- ", snippet: "- ", icon: "list", caretBack: 0 },
  { key: "num", label: "Numbered list", desc: "1. ", snippet: "1. ", icon: "list", caretBack: 0 },
  { key: "quote", label: "Quote", desc: "> ", snippet: "> ", icon: "book", caretBack: 0 },
  { key: "code", label: "Code block", desc: FENCE, snippet: `${FENCE}\n\n${FENCE}\n`, icon: "clipboard", caretBack: 5 },
  { key: "table", label: "Table", desc: "grid", snippet: TABLE, icon: "table", caretBack: 0 },
  { key: "divider", label: "Divider", desc: "---", snippet: "\n---\n", icon: "chevron-down", caretBack: 0 },
  { key: "wiki", label: "Wiki link", desc: "[[ ]]", snippet: "[[]]", icon: "layers", caretBack: 2 },
];

export interface SlashQuery {
  /** Offset of the "/" in the text. */
  start: number;
  query: string;
}

const SLASH = /^\/(\w*)$/;

/**
 * The open slash query when the text before the caret ends in "/word" at a line start. Only the
 * caret's line is read, so the cost does not grow with the note.
 */
export function slashQueryAt(text: string, caret: number): SlashQuery | null {
  const lineStart = text.lastIndexOf("\n", caret - 1) + 1;
  const match = SLASH.exec(text.slice(lineStart, caret));
  if (!match) return null;
  return { start: caret - match[1].length - 1, query: match[1] };
}

export function matchingSnippets(query: string): BlockSnippet[] {
  const q = query.toLowerCase();
  return BlockSnippets.filter((s) => s.label.toLowerCase().includes(q) || s.key.includes(q));
}

/** The text with "/query" (from `start` to the caret) replaced by the snippet, and the new caret. */
export function insertSnippet(text: string, start: number, caret: number, snippet: BlockSnippet): { text: string; caret: number } {
  const next = text.slice(0, start) + snippet.snippet + text.slice(caret);
  return { text: next, caret: start + snippet.snippet.length - snippet.caretBack };
}
