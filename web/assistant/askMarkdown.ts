import { Marked, type Tokens } from "marked";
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
    // Focusable, so a block wider than the answer can be scrolled from the keyboard.
    return `<pre class="ask-code" tabindex="0"><code class="hljs language-${escapeText(code.language)}">${code.html}</code></pre>\n`;
  };
}

function askMarked(options: AskMarkdownOptions): Marked {
  const marked = new Marked({ gfm: true, breaks: false, async: false });
  marked.use({ renderer: { code: codeBlockRenderer(options) } });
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
    let current = "";
    let at = 0;
    // The type of the next block that renders something, after each token.
    const nextShown: Array<string | undefined> = new Array(tokens.length);
    for (let i = tokens.length - 1, next: string | undefined; i >= 0; i--) {
      nextShown[i] = next;
      if (tokens[i]!.type !== "space" && tokens[i]!.type !== "def") next = tokens[i]!.type;
    }
    for (const [i, token] of tokens.entries()) {
      current += marked.parser([token]);
      at += token.raw.length;
      const next = nextShown[i];
      if (current.length >= blocksPieceChars && next !== undefined && marginFreeStarts.has(next) && (allowed === null || allowed.has(at))) {
        pieces.push(current);
        ends.push(at);
        current = "";
      }
    }
    if (current !== "" || pieces.length === 0) {
      pieces.push(current);
      ends.push(markdown.length);
    }
    return located ? { pieces, rawHtml, ends } : { pieces, rawHtml };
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

