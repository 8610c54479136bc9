import { CodeCache, codeBlockOpenTag, createAskMarkdownRenderer, escapeCode, type LongBlock } from "./askMarkdown";
import { finishAnswerHtml, type AnswerBlocksRenderer } from "./answerFinisher";
import { sanitizeAnswerHtml } from "./answerSanitizer";

/**
 * Rendering of an answer that grows by appended text, at a cost linear in its length
 * whatever its shape:
 * - finished top-level blocks are rendered once and kept;
 * - the unfinished last block is rendered again on each update only while it is short;
 *   a long one (a long code block, list or table) keeps the rendering of its start and
 *   goes on in line-aligned pieces, each rendered once when complete, so an update costs
 *   no more than one piece;
 * - once the answer has ended it is rendered whole, once, so it reads exactly as the same
 *   text rendered at one go (reference links, loose lists, HTML spanning blank lines). A long
 *   answer is rendered whole off the page thread (`finish`), showing what streamed meanwhile,
 *   and takes the place of what streamed a piece at a time from the end (`view`), each piece
 *   where the streamed blocks it replaces began.
 */

/** Markdown of the kinds answers hold, rendered once each while the view is idle (see warmAnswerRendering). */
const warmUpSamples = [
  "A paragraph with **bold**, *emphasis*, `code` and [a link](https://example.com).\n\n> A quote.",
  "- one\n- two\n\n1. first\n2. second",
  "| a | b |\n|---|---|\n| 1 | 2 |",
  "```\nconst a = 1;\n```\n\n# Heading",
  // A named language runs the highlighter itself (and builds that one language's rules).
  '```js\nconst doubled = [1, 2].map((n) => n * 2); // "twice"\n```',
];

/**
 * Renders a few small samples, one per idle moment, so that the first answer streamed after the
 * view opens does not pay for the Markdown pipeline's first run (the script engine compiling it,
 * the sanitiser setting up) in its first frames.
 */
export function warmAnswerRendering(whenIdle: (run: () => void) => void): void {
  const render = createAskMarkdownRenderer({ detect: false });
  const next = (i: number) => {
    if (i >= warmUpSamples.length) return;
    whenIdle(() => {
      render(warmUpSamples[i]);
      next(i + 1);
    });
  };
  next(0);
}

/** A finished answer up to this length is rendered whole on the page thread at once. */
export const FINISH_IN_PAGE_CHARS = 12_000;

/** The HTML put into the page in one step while a whole render replaces what streamed. */
const STEP_HTML_CHARS = 16_000;
/**
 * The HTML of a long block's chunks put into the page in one step, at the start of its code, list
 * or table body. The page lays out what was added and moves what is below it: a code block's text
 * moves as one, while every item or row already in moves on its own (and a table lays out its
 * rows again), so lists and tables go in in smaller steps.
 */
const GROW_HTML_CHARS: Record<LongBlock["kind"], number> = { code: 32_000, list: 16_000, table: 16_000 };
/**
 * A long block goes in in at most this many steps, in larger ones when it is very long: once it
 * is that long, moving what is in already costs a frame's budget at every step, and more steps
 * would only keep the page busy longer.
 */
const GROW_MAX_STEPS = 30;

/** One piece of a shown answer: sanitised HTML, and whether it continues the piece before. */
export interface AnswerPiece {
  html: string;
  /** A later part of a long block still streaming, rendered on its own. */
  more?: boolean;
  /** Where in the text this piece starts, when it starts a top-level block. */
  at?: number;
  /** Where in the text a later part of a long block starts. */
  from?: number;
  /**
   * Laid out on its own (its place can change without laying it out again): a piece of a whole
   * render between the first and the last, which starts with a block without a top margin.
   */
  boxed?: boolean;
  /** A long block the piece starts with, which goes into the page a few chunks at a time. */
  long?: LongBlock;
}

/** A piece as shown, with the key that keeps its element while pieces before it change. */
export interface ShownPiece extends AnswerPiece {
  key: string;
  /** How many chunks of its long block are in (the last ones), while it goes in; all when not given. */
  grown?: number;
  /** An empty box standing for the part of a long block not in yet. */
  spacer?: boolean;
}

/**
 * How far a whole render has replaced what streamed: its last `count` pieces are in, and of the
 * first of them, when it starts with a long block, the last `grown` chunks of it.
 */
export interface FinishStep {
  count: number;
  grown: number;
}

/** What an answer shows: its pieces, and whether they are its whole render. */
export interface AnswerView {
  pieces: ShownPiece[];
  settled: boolean;
}

/** The pieces shown while an answer streams, keyed by place. */
export function streamedView(pieces: AnswerPiece[]): ShownPiece[] {
  return pieces.map((piece, i) => ({ ...piece, key: `s${i}` }));
}

interface Finished {
  text: string;
  pieces: AnswerPiece[];
  /** The pieces know where they start, so they can replace what streamed one at a time. */
  stepwise: boolean;
  /** The text shown plainly for each piece not in yet, when nothing streamed to show instead. */
  plain?: ShownPiece[];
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
  /** Where fences opened (with their opening line) and closed, in order. */
  private readonly fenceChanges: Array<{ at: number; opener: string | null }> = [];

  constructor(from = 0) {
    this.pos = from;
    this.lastEnd = from;
  }

  /** True when the complete lines read so far leave a code fence open. */
  get inFence(): boolean {
    return this.fence !== null;
  }

  /** The opening line of the fence open at `at` (a line start already read), or null outside one. */
  fenceOpenerAt(at: number): string | null {
    for (let i = this.fenceChanges.length - 1; i >= 0; i--) {
      if (this.fenceChanges[i]!.at <= at) return this.fenceChanges[i]!.opener;
    }
    return null;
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
        if (marker && !(marker[1]![0] === "`" && marker[2]!.includes("`"))) {
          this.fence = { char: marker[1]![0]!, length: marker[1]!.length };
          this.fenceChanges.push({ at: newline + 1, opener: line });
        }
      } else if (marker && marker[1]![0] === this.fence.char && marker[1]!.length >= this.fence.length && marker[2]!.trim() === "") {
        this.fence = null;
        this.fenceChanges.push({ at: newline + 1, opener: null });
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

/** Finished blocks are put together in groups of about this much HTML. */
const groupChars = 4000;

/** An open block up to this size is rendered again on every update. */
const shortBlock = 2000;
/** Beyond it, later text is rendered in pieces of about this size, cut at line ends. */
const pieceSize = 1000;

const tableDelimiterRow = /^ {0,3}\|?\s*:?-+:?\s*(\|\s*:?-+:?\s*)*\|?\s*$/;

/** The header and delimiter rows when the block starts with a table, else "". */
function tableHead(block: string): string {
  const first = block.indexOf("\n");
  const second = first < 0 ? -1 : block.indexOf("\n", first + 1);
  if (second < 0 || !block.slice(0, first).includes("|") || !tableDelimiterRow.test(block.slice(first + 1, second))) return "";
  return block.slice(0, second + 1);
}

/** Where the piece of an open block that starts at `from` ends: at a line end when there is one near; a line far longer than a piece is cut where it must. */
function pieceEnd(text: string, from: number): number {
  const cut = text.lastIndexOf("\n", from + pieceSize);
  return cut >= from ? cut + 1 : from + pieceSize;
}

/** Text of an open block shown as it came, not rendered yet: code in its box, other text as written. */
function plainPiece(code: boolean, body: string, from: number): AnswerPiece {
  const shown = code ? `${codeBlockOpenTag("")}<code class="hljs">${escapeCode(body)}</code></pre>` : `<div class="ask-md__more">${escapeCode(body)}</div>`;
  return { html: sanitizeAnswerHtml(shown), more: true, from };
}

/** The open block: its start, rendered once, then later text in pieces, each rendered once when complete. */
interface OpenBlock {
  head: AnswerPiece;
  /** The table header rows that give a piece of table rows its columns, or "". */
  table: string;
  pieces: AnswerPiece[];
  /** Where the piece still growing starts. */
  pieceFrom: number;
  /** Pieces after it shown as they came, by where they start, until rendered. */
  plain: Map<number, AnswerPiece>;
}

/** How an open long block's pieces are paced (see StreamingAnswerRenderer). */
export interface StreamPacing {
  /**
   * Pieces of an open long block are rendered in an update until this much time has passed (at
   * least one); those left are shown as they came, as plain text, until a later update renders
   * them. So text arriving faster than it can be rendered does not make an update that renders
   * all of it at once. No limit when not given.
   */
  budgetMs?: number;
  now?: () => number;
}

export class StreamingAnswerRenderer {
  constructor(private readonly pacing: StreamPacing = {}) {}

  private readonly cache = new CodeCache();
  private readonly renderWhole = createAskMarkdownRenderer({ cache: this.cache });
  private readonly renderPartial = createAskMarkdownRenderer({ detect: false });
  private rendered = 0;
  private text = "";
  private scanner = new BlockScanner();
  private stableEnd = 0;
  /** Ends of finished blocks not rendered yet. */
  private pendingEnds: number[] = [];
  /** Finished blocks shown as they came, by where they start (see plainBlocks). */
  private plainBlockPieces = new Map<number, { end: number; piece: AnswerPiece }>();
  private blocks: AnswerPiece[] = [];
  private open: OpenBlock | null = null;
  private shown: AnswerPiece[] = [];
  private finished: Finished | null = null;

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

  /**
   * The finished answer's whole render when it is at hand: made at once for a short answer,
   * or by an earlier `finish`. Null for a long answer not finished yet.
   */
  settled(text: string): AnswerPiece[] | null {
    if (this.finished?.text === text) return this.finished.pieces;
    if (text.length <= FINISH_IN_PAGE_CHARS) return this.renderFinished(text);
    return null;
  }

  /**
   * Takes in the text that arrived with the answer's end (its last deltas come in the same update
   * as the end), as it would have streamed: what streamed then stays shown, with only its open
   * tail rendered again, until the whole render replaces it. Without this the page would show the
   * whole answer as plain text meanwhile, laying all of it out again twice.
   */
  catchUp(text: string): void {
    if (this.shown.length > 0 && this.text !== text && text.startsWith(this.text) && this.settled(text) === null) this.render(text, false);
  }

  /** What streamed of this text, to show while its whole render is made; null when it did not stream. */
  streamed(text: string): AnswerPiece[] | null {
    return this.text === text && this.shown.length > 0 ? this.shown : null;
  }

  /**
   * Makes the whole render of a long finished answer without a long task (see answerFinisher)
   * and keeps it; when the render off the page fails, it is made in the page.
   */
  async finish(text: string, renderBlocks: AnswerBlocksRenderer): Promise<AnswerPiece[]> {
    const ready = this.settled(text);
    if (ready) return ready;
    // The whole render is cut where streamed blocks start, so that each piece of it can take
    // the place of the blocks it covers.
    const streamed = this.streamed(text);
    const cuts = streamed ? streamed.flatMap((p) => (p.at !== undefined && p.at > 0 ? [p.at] : [])) : undefined;
    let whole: Awaited<ReturnType<typeof finishAnswerHtml>>;
    try {
      whole = await finishAnswerHtml(text, renderBlocks, cuts);
    } catch {
      return this.renderFinished(text);
    }
    if (this.finished?.text === text) return this.finished.pieces;
    this.rendered += text.length;
    const { htmls, ends, long } = whole;
    // A piece that starts with a list (whose items' margins pass through it), and the piece
    // before it, stay plain boxes, so the margin between them collapses as without boxes.
    const startsList = (i: number) => long?.[i]?.kind === "list";
    const boxed = (i: number) => i > 0 && i < htmls.length - 1 && !startsList(i) && !startsList(i + 1);
    return this.keepFinished(
      text,
      htmls.join(""),
      () =>
        htmls.map((html, i) =>
          ends
            ? { html, at: i === 0 ? 0 : ends[i - 1]!, ...(boxed(i) ? { boxed: true } : {}), ...(long?.[i] ? { long: long[i] } : {}) }
            : { html },
        ),
      ends !== undefined && (htmls.length > 1 || long?.[0] !== undefined),
    );
  }

  /**
   * What to show of a finished answer at `step` (see FinishStep): what streamed up to where the
   * pieces in start (or, when nothing streamed, the text before them, plainly), then those pieces.
   * Pieces go in from the end, so what is replaced next is never moved, and what moves (the pieces
   * in) is laid out on its own. A long block goes in the same way, a few chunks at a time from its
   * end. Null while the whole render is not at hand.
   */
  view(text: string, step: FinishStep): AnswerView | null {
    const pieces = this.settled(text);
    if (!pieces) return null;
    const finished = this.finished!;
    const keyed = (prefix: string, from = 0) => (piece: AnswerPiece, i: number): ShownPiece => ({ ...piece, key: `${prefix}${from + i}` });
    const done = (): AnswerView => ({ pieces: pieces.map(keyed(pieces === this.shown ? "s" : "f")), settled: true });
    const applied = Math.min(step.count, pieces.length);
    const firstIn = pieces.length - applied;
    const growing = applied > 0 ? pieces[firstIn]!.long : undefined;
    const grown = growing && step.grown < growing.chunks.length ? Math.max(1, step.grown) : undefined;
    if (!finished.stepwise || (applied >= pieces.length && grown === undefined)) return done();
    const boundary = applied === 0 ? text.length : pieces[firstIn]!.at!;
    let before: ShownPiece[];
    const streamed = this.streamed(text);
    if (streamed) {
      const to = applied === 0 ? streamed.length : streamed.findIndex((p) => p.at === boundary);
      // What streamed does not start a block there: the whole render goes in at once.
      if (to < 0) return done();
      before = streamed.slice(0, to).map(keyed("s"));
    } else {
      finished.plain ??= pieces.map((p, i) => ({
        html: `<div class="ask-md__more">${escapeCode(text.slice(p.at!, pieces[i + 1]?.at ?? text.length))}</div>`,
        at: p.at!,
        key: `p${i}`,
      }));
      before = finished.plain.slice(0, firstIn);
    }
    // A long block goes in from its end, below a spacer that holds the place of the rest of it
    // (the page sizes it to what it replaces): what streamed of the block goes at once, as
    // laying out its many pieces again at every step would cost more than the block itself.
    const rest: ShownPiece[] = grown === undefined ? [] : [{ html: "", key: `h${firstIn}`, spacer: true }];
    const inPieces = pieces.slice(firstIn).map(keyed("f", firstIn));
    if (grown !== undefined) inPieces[0] = { ...inPieces[0]!, grown };
    return { pieces: [...before, ...rest, ...inPieces], settled: false };
  }

  /**
   * Where, among the pieces shown at `step`, are those that the piece going in at the step to
   * `count` takes the place of (first and last index), and the key of the spacer that holds that
   * place while the piece, a long block, goes in; null when it is not a long block.
   */
  coverOf(text: string, step: FinishStep, count: number): { first: number; last: number; spacer: string } | null {
    const pieces = this.settled(text);
    const shown = this.view(text, step)?.pieces;
    const piece = pieces?.[pieces.length - count];
    if (!pieces || !shown || !piece?.long || piece.at === undefined) return null;
    const to = pieces[pieces.length - count + 1]?.at ?? text.length;
    const covered = (p: ShownPiece) => {
      const start = p.at ?? p.from;
      return start !== undefined && start >= piece.at! && start < to;
    };
    const first = shown.findIndex(covered);
    const last = shown.length - 1 - [...shown].reverse().findIndex(covered);
    return first < 0 ? null : { first, last, spacer: `h${pieces.length - count}` };
  }

  /**
   * The step after `step` of putting the finished answer's whole render in: more chunks of the
   * long block going in, at least one and more while they hold under its kind's `GROW_HTML_CHARS`
   * (or its `GROW_MAX_STEPS`th part, when that is more); else at least one more piece, and more
   * while together they hold under `STEP_HTML_CHARS` of HTML. A piece with a long block goes in on
   * its own, with its first chunks.
   */
  nextStep(text: string, step: FinishStep): FinishStep {
    const pieces = this.settled(text) ?? [];
    const at = (count: number) => pieces[pieces.length - count];
    const grow = (long: LongBlock, from: number) => {
      const whole = long.chunks.reduce((n, chunk) => n + chunk.length, 0);
      const most = Math.max(GROW_HTML_CHARS[long.kind], whole / GROW_MAX_STEPS);
      let to = from + 1;
      for (let size = long.chunks[from]?.length ?? 0; to < long.chunks.length && size + long.chunks[to]!.length <= most; to++) {
        size += long.chunks[to]!.length;
      }
      return to;
    };
    const current = step.count > 0 ? at(step.count)?.long : undefined;
    if (current && step.grown < current.chunks.length) return { count: step.count, grown: grow(current, Math.max(1, step.grown)) };
    let next = step.count + 1;
    const first = at(next)?.long;
    if (first) return { count: next, grown: grow(first, 0) };
    let size = at(next)?.html.length ?? 0;
    while (next < pieces.length && !at(next + 1)!.long && size + at(next + 1)!.html.length <= STEP_HTML_CHARS) {
      next += 1;
      size += at(next)!.html.length;
    }
    return { count: next, grown: 0 };
  }

  render(text: string, finished: boolean): AnswerPiece[] {
    if (finished) return this.renderFinished(text);
    this.finished = null;
    if (!text.startsWith(this.text)) this.reset();
    this.text = text;
    this.pendingEnds.push(...this.scanner.advance(text));
    const hasTime = this.startBudget();
    for (let first = true; this.pendingEnds.length > 0 && hasTime(first); first = false) {
      // Blocks finished since the last update are rendered together, once, a few thousand
      // characters at a time while the update has time.
      let taken = 1;
      while (taken < this.pendingEnds.length && this.pendingEnds[taken]! - this.stableEnd <= groupChars) taken++;
      const end = this.pendingEnds[taken - 1]!;
      this.pendingEnds.splice(0, taken);
      // They join the last group of finished blocks while it is small, so the answer is made
      // of few elements however many blocks it has (the page lays out every one on each update).
      const html = this.renderFull(text.slice(this.stableEnd, end));
      const last = this.blocks[this.blocks.length - 1];
      if (last && last.html.length < groupChars) this.blocks[this.blocks.length - 1] = { html: last.html + html, at: last.at };
      else this.blocks.push({ html, at: this.stableEnd });
      this.stableEnd = end;
      this.open = null;
    }
    this.shown = [...this.blocks, ...(this.pendingEnds.length > 0 ? this.plainBlocks(text) : this.openPieces(text))];
    return this.shown;
  }

  /**
   * The finished blocks this update had no time to render, and the text after them, shown as
   * they came; each piece starts a block, so a whole render can take their place piece by piece.
   */
  private plainBlocks(text: string): AnswerPiece[] {
    const pieces: AnswerPiece[] = [];
    // A piece ends at the first block end in each stretch of pieceSize characters of the answer,
    // so pieces keep their bounds from update to update and each is made once; only the one
    // still growing is made again.
    const made = new Map<number, { end: number; piece: AnswerPiece }>();
    let from = this.stableEnd;
    let blockEnd = this.stableEnd;
    for (const end of [...this.pendingEnds, text.length]) {
      const cut = Math.floor(end / pieceSize) > Math.floor(blockEnd / pieceSize);
      blockEnd = end;
      if (end === from || (!cut && end < text.length)) continue;
      const kept = this.plainBlockPieces.get(from);
      const piece =
        kept?.end === end ? kept.piece : { html: sanitizeAnswerHtml(`<div class="ask-md__more">${escapeCode(text.slice(from, end))}</div>`), at: from };
      if (end < text.length) made.set(from, { end, piece });
      pieces.push(piece);
      from = end;
    }
    this.plainBlockPieces = made;
    return pieces;
  }

  /** Whether an update that starts now still has time to render more: always for its first step. */
  private startBudget(): (first: boolean) => boolean {
    const { budgetMs = Number.POSITIVE_INFINITY, now = () => performance.now() } = this.pacing;
    const started = now();
    return (first) => first || now() - started < budgetMs;
  }

  private renderFinished(text: string): AnswerPiece[] {
    if (this.finished?.text !== text) {
      const html = this.renderFull(text);
      this.keepFinished(text, html, () => [{ html }]);
    }
    return this.finished!.pieces;
  }

  private keepFinished(text: string, html: string, pieces: () => AnswerPiece[], stepwise = false): AnswerPiece[] {
    // When the streamed pieces already read exactly so, they stay (no DOM is rewritten).
    const same = this.shown.length > 0 && this.shown.every((p) => !p.more) && this.shown.map((p) => p.html).join("") === html;
    this.finished = same ? { text, pieces: this.shown, stepwise: false } : { text, pieces: pieces(), stepwise };
    return this.finished.pieces;
  }

  private openPieces(text: string): AnswerPiece[] {
    if (text.length === this.stableEnd) return [];
    if (this.open === null) {
      // A short open block is rendered whole on every update; a long one keeps the rendering
      // of its start, up to the last line end read, and goes on in pieces.
      // The start is kept short when much arrived at once: what follows goes on in pieces.
      const near = text.lastIndexOf("\n", this.stableEnd + shortBlock);
      const headEnd = near >= this.stableEnd ? Math.min(this.scanner.readTo, near + 1) : this.scanner.readTo;
      if (text.length - this.stableEnd <= shortBlock || headEnd <= this.stableEnd) {
        return [{ html: this.renderOpen(text.slice(this.stableEnd)), at: this.stableEnd }];
      }
      const start = text.slice(this.stableEnd, headEnd);
      this.open = {
        head: { html: this.renderOpen(start), at: this.stableEnd },
        table: tableHead(start),
        pieces: [],
        pieceFrom: headEnd,
        plain: new Map(),
      };
    }
    const block = this.open;
    const hasTime = this.startBudget();
    let first = true;
    while (text.length - block.pieceFrom > pieceSize && hasTime(first)) {
      const end = pieceEnd(text, block.pieceFrom);
      block.pieces.push(this.renderPiece(text, block, block.pieceFrom, end));
      block.plain.delete(block.pieceFrom);
      block.pieceFrom = end;
      first = false;
    }
    const pieces = [block.head, ...block.pieces];
    if (text.length - block.pieceFrom <= pieceSize) {
      if (block.pieceFrom < text.length) pieces.push(this.renderPiece(text, block, block.pieceFrom, text.length));
      return pieces;
    }
    // What this update had no time to render is shown as it came, in pieces made once each.
    let from = block.pieceFrom;
    for (; text.length - from > pieceSize; from = pieceEnd(text, from)) {
      let piece = block.plain.get(from);
      if (!piece) block.plain.set(from, (piece = this.plainPiece(text, from, pieceEnd(text, from))));
      pieces.push(piece);
    }
    pieces.push(this.plainPiece(text, from, text.length));
    return pieces;
  }

  private plainPiece(text: string, from: number, to: number): AnswerPiece {
    return plainPiece(this.scanner.fenceOpenerAt(from) !== null, text.slice(from, to), from);
  }

  /**
   * One piece of a long block, rendered as a continuation: inside a code fence with the
   * fence's opening line before it, inside a table with the table's header (then dropped).
   */
  private renderPiece(text: string, block: OpenBlock, from: number, to: number): AnswerPiece {
    const opener = this.scanner.fenceOpenerAt(from);
    const body = text.slice(from, to);
    if (opener !== null) return { html: this.renderOpen(`${opener}\n${body}`), more: true, from };
    if (block.table !== "") {
      return { html: this.renderOpen(block.table + body).replace(/<thead>[\s\S]*?<\/thead>/, ""), more: true, from };
    }
    return { html: this.renderOpen(body), more: true, from };
  }

  private reset(): void {
    this.text = "";
    this.scanner = new BlockScanner();
    this.stableEnd = 0;
    this.pendingEnds = [];
    this.plainBlockPieces = new Map();
    this.blocks = [];
    this.open = null;
    this.shown = [];
  }
}
