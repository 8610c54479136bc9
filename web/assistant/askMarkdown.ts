import { Marked, type Tokens } from "marked";
import hljs from "highlight.js";
import DOMPurify, { type DOMPurify as Purifier } from "dompurify";

/**
 * Markdown of assistant answers: GitHub-flavoured, highlighted code, sanitised HTML.
 * Answers come from a model that reads untrusted documents, so everything it writes is
 * treated as hostile: no scripts, handlers, forms or inline styles, and links only to
 * the web or mail, always opened outside the app.
 */

interface HighlightedCode {
  html: string;
  language: string;
}

export type CodeCache = Map<string, HighlightedCode>;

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

function highlightCode(code: string, lang: string, detect: boolean): HighlightedCode {
  try {
    if (lang !== "" && hljs.getLanguage(lang)) {
      return { html: hljs.highlight(code, { language: lang, ignoreIllegals: true }).value, language: lang };
    }
    if (!detect) return { html: escapeCode(code), language: "plaintext" };
    const auto = hljs.highlightAuto(code, detectionLanguages);
    return { html: auto.value, language: auto.language ?? "plaintext" };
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
    return `<pre class="ask-code"><code class="hljs language-${escapeText(code.language)}">${code.html}</code></pre>\n`;
  };
}

const webLink = /^(https?:|mailto:)/i;
const forbiddenTags = ["form", "input", "button", "textarea", "select", "option", "optgroup", "fieldset", "datalist", "style"];

let purifier: Purifier | undefined;

function answerPurifier(): Purifier {
  if (purifier) return purifier;
  // A private instance, so this hook does not change how other views sanitise.
  const instance = DOMPurify(window);
  instance.addHook("afterSanitizeAttributes", (node) => {
    if (node.nodeName !== "A") return;
    const href = (node.getAttribute("href") ?? "").trim();
    if (webLink.test(href)) {
      node.setAttribute("target", "_blank");
      node.setAttribute("rel", "noopener noreferrer");
    } else {
      // In-app or unknown targets would navigate the app itself; keep the text only.
      node.removeAttribute("href");
      node.removeAttribute("target");
      node.removeAttribute("rel");
    }
  });
  // Set once: a configuration passed with each call is parsed again every time.
  instance.setConfig({ ADD_ATTR: ["target", "rel"], FORBID_TAGS: forbiddenTags, FORBID_ATTR: ["style"] });
  purifier = instance;
  return instance;
}

export function sanitizeAnswerHtml(html: string): string {
  return answerPurifier().sanitize(html);
}

/** Makes a renderer with its own code cache; `renderAskMarkdown` is the uncached default. */
export function createAskMarkdownRenderer(options: AskMarkdownOptions = {}): (markdown: string | null | undefined) => string {
  const marked = new Marked({ gfm: true, breaks: false, async: false });
  marked.use({ renderer: { code: codeBlockRenderer(options) } });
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

/**
 * Splits streaming Markdown where a new top-level block starts: after a blank line outside
 * a code fence, when the next line starts at the margin (an indented line may continue a
 * list item or be indented code). Returns the offsets where complete blocks end.
 */
export function stableBlockEnds(text: string, from = 0): number[] {
  const ends: number[] = [];
  let fence: { char: string; length: number } | null = null;
  let pos = from;
  let previousBlank = false;
  while (pos < text.length) {
    const newline = text.indexOf("\n", pos);
    if (newline < 0) break;
    const line = text.slice(pos, newline);
    if (previousBlank && fence === null && line !== "" && !/^\s/.test(line)) ends.push(pos);
    const marker = /^ {0,3}(`{3,}|~{3,})(.*)$/.exec(line);
    if (fence === null) {
      if (marker && !(marker[1]![0] === "`" && marker[2]!.includes("`"))) fence = { char: marker[1]![0]!, length: marker[1]!.length };
    } else if (marker && marker[1]![0] === fence.char && marker[1]!.length >= fence.length && marker[2]!.trim() === "") {
      fence = null;
    }
    previousBlank = fence === null && line.trim() === "";
    pos = newline + 1;
  }
  // The current, possibly incomplete line may already show that a new block has begun.
  if (previousBlank && fence === null && pos < text.length && !/^\s/.test(text[pos]!)) ends.push(pos);
  return ends;
}

/**
 * Renders an answer that grows by appended text. Finished blocks are rendered once and
 * kept; only the unfinished tail is rendered again, so a whole answer costs O(length).
 */
export class StreamingAnswerRenderer {
  private readonly cache: CodeCache = new Map();
  private readonly renderFull = createAskMarkdownRenderer({ cache: this.cache });
  private readonly renderTail = createAskMarkdownRenderer({ cache: this.cache, detect: false });
  private text = "";
  private stableEnd = 0;
  private blocks: string[] = [];
  private finished: { text: string; pieces: string[] } | null = null;

  /**
   * HTML pieces of the answer. When it has finished, only what follows the last finished
   * block is rendered (with language detection), so the end of a long answer costs no more
   * than a frame during it; an answer that never streamed is rendered whole.
   */
  render(text: string, finished: boolean): string[] {
    if (finished) {
      if (this.finished?.text !== text) {
        const streamed = this.blocks.length > 0 && text.startsWith(this.text.slice(0, this.stableEnd));
        const tail = streamed ? text.slice(this.stableEnd) : text;
        const pieces = streamed ? [...this.blocks] : [];
        if (tail !== "" || pieces.length === 0) pieces.push(this.renderFull(tail));
        this.finished = { text, pieces };
      }
      return this.finished.pieces;
    }
    this.finished = null;
    if (!text.startsWith(this.text)) this.reset("");
    this.text = text;
    // Re-scan from the start of the open block, so a fence opened there is seen. Blocks
    // finished since the last call are rendered together, once.
    const ends = stableBlockEnds(text, this.stableEnd);
    if (ends.length > 0) {
      const end = ends[ends.length - 1]!;
      this.blocks.push(this.renderFull(text.slice(this.stableEnd, end)));
      this.stableEnd = end;
    }
    const tail = text.slice(this.stableEnd);
    return tail === "" ? [...this.blocks] : [...this.blocks, this.renderTail(tail)];
  }

  private reset(text: string): void {
    this.text = text;
    this.stableEnd = 0;
    this.blocks = [];
  }
}
