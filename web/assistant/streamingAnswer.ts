import { CodeCache, createAskMarkdownRenderer, escapeCode } from "./askMarkdown";

/**
 * Rendering of an answer that grows by appended text, at a cost linear in its length
 * whatever its shape:
 * - finished top-level blocks are rendered once and kept;
 * - the unfinished last block is rendered again only while it is short, or each time it
 *   has grown by half since its last rendering; what arrived since shows as plain text
 *   (code as unhighlighted code), in line-aligned pieces that are each written once;
 * - once the answer has ended it is rendered whole, once, so it reads exactly as the same
 *   text rendered at one go (reference links, loose lists, HTML spanning blank lines).
 */

/** One piece of a shown answer: sanitised HTML, and whether it continues the piece before. */
export interface AnswerPiece {
  html: string;
  /** Text that arrived after the last rendering of the open block, shown as it came. */
  more?: "code" | "text";
}

interface Fence {
  char: string;
  length: number;
}

/**
 * Finds where top-level blocks end, reading each line once: after a blank line outside a
 * code fence, when the next line starts at the margin (an indented line may continue a
 * list item or be indented code). Feed it the growing text; it reports new ends only.
 */
export class BlockScanner {
  private pos: number;
  private fence: Fence | null = null;
  private previousBlank = false;
  private lastEnd: number;

  constructor(from = 0) {
    this.pos = from;
    this.lastEnd = from;
  }

  /** True when the complete lines read so far leave a code fence open. */
  get inFence(): boolean {
    return this.fence !== null;
  }

  /** Where the next unread line starts: the text before it is read. */
  get readTo(): number {
    return this.pos;
  }

  /** Ends found in `text` since the last call (the text must extend what was fed before). */
  advance(text: string): number[] {
    const ends: number[] = [];
    const push = (at: number) => {
      if (at > this.lastEnd) {
        ends.push(at);
        this.lastEnd = at;
      }
    };
    while (this.pos < text.length) {
      const newline = text.indexOf("\n", this.pos);
      if (newline < 0) break;
      const line = text.slice(this.pos, newline);
      if (this.previousBlank && this.fence === null && line !== "" && !/^\s/.test(line)) push(this.pos);
      const marker = /^ {0,3}(`{3,}|~{3,})(.*)$/.exec(line);
      if (this.fence === null) {
        if (marker && !(marker[1]![0] === "`" && marker[2]!.includes("`"))) this.fence = { char: marker[1]![0]!, length: marker[1]!.length };
      } else if (marker && marker[1]![0] === this.fence.char && marker[1]!.length >= this.fence.length && marker[2]!.trim() === "") {
        this.fence = null;
      }
      this.previousBlank = this.fence === null && line.trim() === "";
      this.pos = newline + 1;
    }
    // The current, possibly incomplete line may already show that a new block has begun.
    if (this.previousBlank && this.fence === null && this.pos < text.length && !/^\s/.test(text[this.pos]!)) push(this.pos);
    return ends;
  }
}

/** Offsets in `text` (from `from`) where complete top-level blocks end. */
export function stableBlockEnds(text: string, from = 0): number[] {
  return new BlockScanner(from).advance(text);
}

/** An open block shorter than this is rendered again on every update. */
const shortBlock = 4000;
/** Text shown as it came is cut into pieces of about this size, at line ends. */
const morePiece = 2000;

function escapeHtml(text: string): string {
  return escapeCode(text).replace(/"/g, "&quot;");
}

function morePieceOf(text: string, kind: "code" | "text"): AnswerPiece {
  return kind === "code"
    ? { html: `<pre class="ask-code ask-code--more"><code class="hljs">${escapeCode(text)}</code></pre>`, more: kind }
    : { html: `<div class="ask-md__more">${escapeHtml(text)}</div>`, more: kind };
}

/** The open block's last rendering and the text that arrived after it. */
interface OpenBlock {
  /** End (in the answer) of the part that was rendered. */
  renderedTo: number;
  html: string;
  kind: "code" | "text";
  /** Pieces of later text that are complete (they end at a line end). */
  pieces: AnswerPiece[];
  /** Where the piece still growing starts. */
  pieceFrom: number;
}

export class StreamingAnswerRenderer {
  private readonly cache = new CodeCache();
  private readonly renderWhole = createAskMarkdownRenderer({ cache: this.cache });
  private readonly renderPartial = createAskMarkdownRenderer({ detect: false });
  private rendered = 0;
  private text = "";
  private scanner = new BlockScanner();
  private stableEnd = 0;
  private blocks: AnswerPiece[] = [];
  private open: OpenBlock | null = null;
  private shown: AnswerPiece[] = [];
  private finished: { text: string; pieces: AnswerPiece[] } | null = null;

  /** Characters held by the code highlighting cache (bounded). */
  get cachedChars(): number {
    return this.cache.chars;
  }

  /** Characters of Markdown rendered so far, the measure of this renderer's work. */
  get renderedChars(): number {
    return this.rendered;
  }

  private renderFull(markdown: string): string {
    this.rendered += markdown.length;
    return this.renderWhole(markdown);
  }

  private renderOpen(markdown: string): string {
    this.rendered += markdown.length;
    return this.renderPartial(markdown);
  }

  render(text: string, finished: boolean): AnswerPiece[] {
    if (finished) return this.renderFinished(text);
    this.finished = null;
    if (!text.startsWith(this.text)) this.reset();
    this.text = text;
    const ends = this.scanner.advance(text);
    if (ends.length > 0) {
      // Blocks finished since the last update are rendered together, once.
      const end = ends[ends.length - 1]!;
      this.blocks.push({ html: this.renderFull(text.slice(this.stableEnd, end)) });
      this.stableEnd = end;
      this.open = null;
    }
    this.shown = [...this.blocks, ...this.openPieces(text)];
    return this.shown;
  }

  private renderFinished(text: string): AnswerPiece[] {
    if (this.finished?.text !== text) {
      const html = this.renderFull(text);
      // When the streamed pieces already read exactly so, they stay (no DOM is rewritten).
      const same = this.shown.length > 0 && this.shown.every((p) => p.more === undefined) && this.shown.map((p) => p.html).join("") === html;
      this.finished = { text, pieces: same ? this.shown : [{ html }] };
    }
    return this.finished.pieces;
  }

  private openPieces(text: string): AnswerPiece[] {
    const length = text.length - this.stableEnd;
    if (length === 0) return [];
    if (length <= shortBlock) {
      this.open = null;
      return [{ html: this.renderOpen(text.slice(this.stableEnd)) }];
    }
    const open = this.open;
    if (open === null || text.length - open.renderedTo >= (open.renderedTo - this.stableEnd) / 2) {
      // Rendered up to the last complete line, which the scanner has read: it knows whether a fence is open there.
      const to = Math.max(this.scanner.readTo, this.stableEnd + 1);
      if (open === null || to > open.renderedTo) {
        this.open = {
          renderedTo: to,
          html: this.renderOpen(text.slice(this.stableEnd, to)),
          kind: this.scanner.inFence && to === this.scanner.readTo ? "code" : "text",
          pieces: [],
          pieceFrom: to,
        };
      }
    }
    const block = this.open!;
    for (;;) {
      if (text.length - block.pieceFrom <= morePiece) break;
      // At a line end when there is one near; a line far longer than a piece is cut where it must.
      const cut = text.lastIndexOf("\n", block.pieceFrom + morePiece);
      const end = cut >= block.pieceFrom ? cut + 1 : block.pieceFrom + morePiece;
      block.pieces.push(morePieceOf(text.slice(block.pieceFrom, end), block.kind));
      block.pieceFrom = end;
    }
    const pieces: AnswerPiece[] = [{ html: block.html }, ...block.pieces];
    if (block.pieceFrom < text.length) pieces.push(morePieceOf(text.slice(block.pieceFrom), block.kind));
    return pieces;
  }

  private reset(): void {
    this.text = "";
    this.scanner = new BlockScanner();
    this.stableEnd = 0;
    this.blocks = [];
    this.open = null;
    this.shown = [];
  }
}
