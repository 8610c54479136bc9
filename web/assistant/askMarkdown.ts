import { Marked, Renderer, type Token, type Tokens } from "marked";
import hljs from "highlight.js";
import { sanitizeAnswerHtml } from "./answerSanitizer";

/**
 * Markdown of assistant answers: GitHub-flavoured, highlighted code, sanitised HTML
 * (see answerSanitizer for what an answer may contain).
 */

interface HighlightedCode {
  html: string;
  language: string;
}

/**
 * Highlighted code by language and text, bounded by the characters it holds (keys and HTML):
 * when full, the entries stored first are dropped.
 */
export class CodeCache {
  private readonly entries = new Map<string, HighlightedCode>();
  private size = 0;

  constructor(private readonly maxChars = 4_000_000) {}

  get(key: string): HighlightedCode | undefined {
    return this.entries.get(key);
  }

  set(key: string, value: HighlightedCode): void {
    const cost = key.length + value.html.length;
    if (cost > this.maxChars || this.entries.has(key)) return;
    this.entries.set(key, value);
    this.size += cost;
    for (const [oldKey, old] of this.entries) {
      if (this.size <= this.maxChars) break;
      this.entries.delete(oldKey);
      this.size -= oldKey.length + old.html.length;
    }
  }

  /** Characters held, keys and HTML together. */
  get chars(): number {
    return this.size;
  }
}

export interface AskMarkdownOptions {
  /** Highlighted code by language and text, so a block is highlighted once per answer. */
  cache?: CodeCache;
  /** Skip language detection (used for text still streaming; detection is expensive). */
  detect?: boolean;
}

export function escapeCode(code: string): string {
  return code.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
}

function escapeText(text: string): string {
  return escapeCode(text).replace(/"/g, "&quot;");
}

/**
 * Languages tried when a block names none. Trying every known language costs up to seconds
 * per block on the page thread; these cover what answers usually contain.
 */
const detectionLanguages = [
  "bash", "c", "cpp", "csharp", "css", "diff", "go", "graphql", "ini", "java", "javascript", "json", "kotlin",
  "less", "lua", "makefile", "markdown", "objectivec", "perl", "php", "plaintext", "python", "r", "ruby", "rust",
  "scss", "shell", "sql", "swift", "typescript", "xml", "yaml",
];

/** Characters of a block that language detection looks at. */
const detectionSample = 4000;

function highlightCode(code: string, lang: string, detect: boolean): HighlightedCode {
  try {
    if (lang !== "" && hljs.getLanguage(lang)) {
      return { html: hljs.highlight(code, { language: lang, ignoreIllegals: true }).value, language: lang };
    }
    if (!detect) return { html: escapeCode(code), language: "plaintext" };
    // The language is told from the block's start: detection runs every candidate grammar.
    const language = hljs.highlightAuto(code.slice(0, detectionSample), detectionLanguages).language ?? "plaintext";
    if (language === "plaintext") return { html: escapeCode(code), language };
    return { html: hljs.highlight(code, { language, ignoreIllegals: true }).value, language };
  } catch {
    return { html: escapeCode(code), language: "plaintext" };
  }
}

/** The accessible name of a code block: its language's display name and "code", or "Code" when none is known. */
export function codeBlockLabel(language: string): string {
  if (language === "" || language === "plaintext") return "Code";
  return `${hljs.getLanguage(language)?.name ?? language} code`;
}

/**
 * The opening tag of a code block. Focusable, so a block wider than the answer can be scrolled
 * from the keyboard, and therefore a named group.
 */
export function codeBlockOpenTag(language: string): string {
  return `<pre class="ask-code" tabindex="0" role="group" aria-label="${escapeText(codeBlockLabel(language))}">`;
}

/** Lines of a long code block put together in one line group. */
export const CODE_GROUP_LINES = 100;

const codeGroupOpen = '<span class="ask-code__lines">';

/**
 * Highlighted code of more than `CODE_GROUP_LINES` lines, cut into groups of that many lines, each
 * a block of its own (see ask.css): the page lays out a changed group, not the whole block. The
 * highlighting's spans open at a cut are closed before it and opened again after it, so the
 * text, the colours and what a copy gives are those of the code as one.
 */
export function groupCodeLines(html: string): string {
  let lines = 0;
  for (let at = html.indexOf("\n"); at >= 0 && lines <= CODE_GROUP_LINES; at = html.indexOf("\n", at + 1)) lines++;
  if (lines <= CODE_GROUP_LINES) return html;
  const open: string[] = [];
  let out = codeGroupOpen;
  let from = 0;
  lines = 0;
  const tags = /<span[^>]*>|<\/span>|\n/g;
  for (let m = tags.exec(html); m; m = tags.exec(html)) {
    const token = m[0];
    if (token === "</span>") open.pop();
    else if (token !== "\n") open.push(token);
    else if (++lines % CODE_GROUP_LINES === 0 && m.index + 1 < html.length) {
      out += html.slice(from, m.index + 1) + "</span>".repeat(open.length) + "</span>" + codeGroupOpen + open.join("");
      from = m.index + 1;
    }
  }
  return out + html.slice(from) + "</span>";
}

function codeBlockRenderer(options: AskMarkdownOptions) {
  return ({ text, lang }: Tokens.Code): string => {
    const name = (lang ?? "").trim().split(/\s+/)[0] ?? "";
    const detect = options.detect !== false;
    const key = `${detect ? "d" : "n"}:${name}\u0000${text}`;
    let code = options.cache?.get(key);
    if (!code) {
      code = highlightCode(text, name, detect);
      options.cache?.set(key, code);
    }
    return `${codeBlockOpenTag(code.language)}<code class="hljs language-${escapeText(code.language)}">${groupCodeLines(code.html)}</code></pre>\n`;
  };
}

/** A table of more rows than this is drawn with separate borders (see ask.css). */
export const LONG_TABLE_ROWS = 100;

/**
 * A table as Marked renders it; a long one is marked so that it draws its grid with separate
 * borders, as collapsed ones are worked out again for every cell whenever the table changes.
 */
function tableRenderer(this: Renderer, token: Tokens.Table): string {
  const html = Renderer.prototype.table.call(this, token);
  const long = token.rows.length > LONG_TABLE_ROWS ? ' class="ask-table--long"' : "";
  const name = ` aria-label="${escapeText(answerTableName(token.header.map((cell) => cell.text)))}"`;
  return html.replace(/^<table>/, `<table${long}${name}>`);
}

/** Longest table name read out; a wide table's further columns are left to the table itself. */
const MAX_TABLE_NAME = 120;

/**
 * An answer table's accessible name: its column headings ("Table: Tier, Price, Seats"), with
 * the Markdown marks taken out and cut to a length a screen reader says in a breath.
 */
export function answerTableName(headings: readonly string[]): string {
  const words = headings.map((text) => text.replace(/[*_`~]+/g, "").replace(/\s+/g, " ").trim()).filter((text) => text !== "");
  if (words.length === 0) return "Table";
  const joined = `Table: ${words.join(", ")}`;
  return joined.length <= MAX_TABLE_NAME ? joined : `${joined.slice(0, MAX_TABLE_NAME - 1).trimEnd()}…`;
}

function askMarked(options: AskMarkdownOptions): Marked {
  const marked = new Marked({ gfm: true, breaks: false, async: false });
  marked.use({ renderer: { code: codeBlockRenderer(options), table: tableRenderer } });
  return marked;
}

/** An answer's HTML before sanitising, cut between its top-level blocks. */
export interface AnswerBlocksHtml {
  /** Joined, they are exactly the HTML of the whole answer rendered at once. */
  pieces: string[];
  /**
   * The answer holds raw HTML, which may open an element in one block and close it in another:
   * only the joined pieces may then be sanitised (the HTML parser nests across blocks).
   */
  rawHtml: boolean;
  /**
   * Where in the Markdown each piece ends, when the blocks' sources join to exactly the
   * Markdown read (a piece then renders the text from the previous end up to its own).
   */
  ends?: number[];
  /** For each piece, the long block it starts with, when it is put into the page in chunks. */
  long?: Array<LongBlock | undefined>;
}

/**
 * A long code block, list or table that starts a piece, cut so that the page can put it in a few
 * chunks at a time: `open + chunks.join("") + close + after` is the piece's HTML. The chunks are
 * the contents of the block's code, list or table body (line groups, items, rows).
 */
export interface LongBlock {
  kind: "code" | "list" | "table";
  /** The block's opening tags, up to and including the element that takes the chunks. */
  open: string;
  chunks: string[];
  /** Where in the Markdown each chunk ends. */
  chunkEnds: number[];
  /** The block's closing tags. */
  close: string;
  /** The whole blocks after it in the same piece. */
  after: string;
}

/** A block rendered to at least this much HTML is put into the page in chunks. */
const longBlockChars = 16_000;
/** Chunks of a long block hold about this much HTML. */
const longChunkChars = 8000;

/** Offsets in `raw` just after each of its line ends. */
function lineEnds(raw: string): number[] {
  const out: number[] = [];
  for (let at = raw.indexOf("\n"); at >= 0; at = raw.indexOf("\n", at + 1)) out.push(at + 1);
  return out;
}

/**
 * The parts of a code block, list or table rendered to `html` (unsanitised, as Marked gives it)
 * from `token`, which starts at `start` in the Markdown; null for other blocks or a shape not
 * recognised. Each unit (line group, top-level item, row) is placed in the Markdown.
 */
function longBlockParts(token: Token, html: string, start: number): Omit<LongBlock, "after"> | null {
  let kind: LongBlock["kind"];
  let open: number;
  let close: string;
  const units: number[] = [];
  const unitEnds: number[] = [];
  const raw = token.raw;
  const lines = lineEnds(raw);
  if (token.type === "code" && html.startsWith("<pre")) {
    kind = "code";
    open = html.indexOf(">", html.indexOf("<code")) + 1;
    close = "</code></pre>\n";
    for (let at = html.indexOf(codeGroupOpen, open); at >= 0; at = html.indexOf(codeGroupOpen, at + 1)) units.push(at);
    // Line n of the code is line n + 1 of the block's source (after the fence's opening line).
    for (let g = 1; g < units.length; g++) unitEnds.push(start + (lines[g * CODE_GROUP_LINES] ?? Number.NaN));
  } else if (token.type === "list" && /^<[ou]l[\s>]/.test(html)) {
    kind = "list";
    open = html.indexOf(">\n") + 2;
    close = html.startsWith("<ul") ? "</ul>\n" : "</ol>\n";
    let depth = 0;
    const tags = /<li[\s>]|<\/li>\n?/g;
    tags.lastIndex = open;
    for (let m = tags.exec(html); m; m = tags.exec(html)) {
      if (m[0].startsWith("</")) depth--;
      else if (depth++ === 0) units.push(m.index);
    }
    let end = start;
    for (const item of (token as Tokens.List).items.slice(0, -1)) unitEnds.push((end += item.raw.length));
  } else if (token.type === "table" && /^<table[\s>]/.test(html)) {
    kind = "table";
    open = html.indexOf("<tbody>") + "<tbody>".length;
    close = "</tbody></table>\n";
    for (let at = html.indexOf("<tr>", open); at >= 0; at = html.indexOf("<tr>", at + 1)) units.push(at);
    // Rows follow the header and delimiter lines.
    for (let r = 1; r < units.length; r++) unitEnds.push(start + (lines[r + 1] ?? Number.NaN));
  } else {
    return null;
  }
  unitEnds.push(start + raw.length);
  if (open <= 0 || units[0] !== open || !html.endsWith(close) || unitEnds.length !== units.length || unitEnds.some((e) => Number.isNaN(e))) return null;
  const chunks: string[] = [];
  const chunkEnds: number[] = [];
  const bodyEnd = html.length - close.length;
  for (let u = 0, from = open; u < units.length; u++) {
    const to = units[u + 1] ?? bodyEnd;
    if (to - from >= longChunkChars || u === units.length - 1) {
      chunks.push(html.slice(from, to));
      chunkEnds.push(unitEnds[u]!);
      from = to;
    }
  }
  return { kind, open: html.slice(0, open), chunks, chunkEnds, close };
}

/** Pieces of about this many characters are made from consecutive blocks. */
const blocksPieceChars = 8000;

/**
 * Blocks that render to elements without a top margin in an answer, nor one of a first child
 * that would pass through theirs (paragraphs, code, tables, quotes; not lists, whose items have
 * margins): a piece that starts with one may be laid out on its own without changing the
 * spacing, as the margin between it and the piece before is that piece's bottom margin.
 */
const marginFreeStarts = new Set(["paragraph", "code", "table", "blockquote"]);

/**
 * Renders an answer block by block without sanitising, for a renderer off the page thread (see
 * answerRender.worker): the answer is read once (so reference links and loose lists come out as
 * in a whole render) and its top-level blocks are rendered one by one. A piece ends only before a
 * block that starts without a top margin and, given `cuts` (offsets in the Markdown), only where
 * a block ends at one of them.
 */
export function createAskMarkdownBlocks(options: AskMarkdownOptions = {}): (markdown: string, cuts?: readonly number[]) => AnswerBlocksHtml {
  const marked = askMarked(options);
  return (markdown, cuts) => {
    const tokens = marked.lexer(markdown);
    let rawHtml = false;
    marked.walkTokens(tokens, (token) => {
      if (token.type === "html") rawHtml = true;
    });
    // The lexer normalises line ends; offsets are known only when nothing was changed.
    const located = tokens.map((t) => t.raw).join("") === markdown;
    const allowed = cuts && located ? new Set(cuts) : null;
    const pieces: string[] = [];
    const ends: number[] = [];
    const long: Array<LongBlock | undefined> = [];
    let current = "";
    let at = 0;
    // The long block the piece being made starts with.
    let starting: Omit<LongBlock, "after"> | null = null;
    const endPiece = (end: number) => {
      pieces.push(current);
      ends.push(end);
      const length = starting ? starting.open.length + starting.chunks.reduce((n, c) => n + c.length, 0) + starting.close.length : 0;
      long.push(starting ? { ...starting, after: current.slice(length) } : undefined);
      starting = null;
      current = "";
    };
    // The type of the next block that renders something, after each token.
    const nextShown: Array<string | undefined> = new Array(tokens.length);
    for (let i = tokens.length - 1, next: string | undefined; i >= 0; i--) {
      nextShown[i] = next;
      if (tokens[i]!.type !== "space" && tokens[i]!.type !== "def") next = tokens[i]!.type;
    }
    for (const [i, token] of tokens.entries()) {
      const html = marked.parser([token]);
      // A long code block, list or table starts a piece of its own where it may, to go in in chunks.
      const parts = located && !rawHtml && html.length >= longBlockChars ? longBlockParts(token, html, at) : null;
      if (parts && current !== "" && (allowed === null || allowed.has(at))) endPiece(at);
      if (parts && current === "") starting = parts;
      current += html;
      at += token.raw.length;
      const next = nextShown[i];
      if (current.length >= blocksPieceChars && next !== undefined && marginFreeStarts.has(next) && (allowed === null || allowed.has(at))) endPiece(at);
    }
    if (current !== "" || pieces.length === 0) endPiece(markdown.length);
    if (!located) return { pieces, rawHtml };
    return long.some((l) => l !== undefined) ? { pieces, rawHtml, ends, long } : { pieces, rawHtml, ends };
  };
}

/** Makes a renderer with its own code cache; `renderAskMarkdown` is the uncached default. */
export function createAskMarkdownRenderer(options: AskMarkdownOptions = {}): (markdown: string | null | undefined) => string {
  const marked = askMarked(options);
  return (markdown) => {
    const source = markdown ?? "";
    try {
      return sanitizeAnswerHtml(marked.parse(source, { async: false }));
    } catch {
      try {
        return sanitizeAnswerHtml(escapeText(source));
      } catch {
        return escapeText(source);
      }
    }
  };
}

export const renderAskMarkdown = createAskMarkdownRenderer();

