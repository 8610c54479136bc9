import { signal } from "@preact/signals";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import type * as StreamingAnswer from "./streamingAnswer";
import type { LongBlock } from "./askMarkdown";
import { renderBlocksInWorker } from "./answerFinisher";
import { nextFrame } from "./frameBatcher";

/**
 * The Markdown pipeline (marked, DOMPurify and every highlight.js language) is large, so it
 * loads when the Ask view first mounts; until it arrives answers show as plain text.
 */
const markdownModule = signal<typeof StreamingAnswer | null>(null);
let loading: Promise<unknown> | null = null;

export function loadAnswerMarkdown(): Promise<unknown> {
  loading ??= import("./streamingAnswer").then(
    (mod) => {
      markdownModule.value = mod;
      mod.warmAnswerRendering((run) => (typeof requestIdleCallback === "function" ? requestIdleCallback(run, { timeout: 2000 }) : setTimeout(run, 50)));
    },
    () => {
      loading = null;
    },
  );
  return loading;
}

/**
 * Rendering of a streaming long block's new pieces stops for the frame after this long; what is
 * left shows as it came until a later frame renders it.
 */
const STREAM_BUDGET_MS = 20;

/** A piece that arrived as it came continues the one before it, which gives up its bottom edge. */
function blockClass(piece: StreamingAnswer.AnswerPiece, next: StreamingAnswer.AnswerPiece | undefined): string {
  return "ask-md__block" + (piece.more ? " ask-md__block--more" : "") + (next?.more ? " ask-md__block--cont" : "") + (piece.boxed ? " ask-md__block--boxed" : "");
}

/** The element of a long block that takes its chunks: its code, list or table body. */
function chunkTarget(piece: HTMLElement, kind: LongBlock["kind"]): Element | null {
  const block = piece.firstElementChild;
  if (kind === "list") return block;
  return block?.querySelector(kind === "code" ? ":scope > code" : ":scope > tbody") ?? null;
}

/**
 * A piece that starts with a long block, put in a few chunks at a time from its end: the chunks
 * shown so far are put at the start of the block's body, so the page parses and lays out only
 * what was added. Once all are in, the piece's HTML is `piece.html`, as if put in at once.
 */
function LongBlockPiece({ piece, class: className }: { piece: StreamingAnswer.ShownPiece; class: string }) {
  const element = useRef<HTMLDivElement>(null);
  const shown = useRef<{ long: LongBlock; chunks: number } | null>(null);
  useLayoutEffect(() => {
    const el = element.current;
    const long = piece.long;
    if (!el || !long) return;
    const count = long.chunks.length;
    const want = Math.min(piece.grown ?? count, count);
    const target = shown.current?.long === long ? chunkTarget(el, long.kind) : null;
    if (!target || shown.current!.chunks > want) {
      el.innerHTML = long.open + long.chunks.slice(count - want).join("") + long.close + long.after;
    } else if (want > shown.current!.chunks) {
      target.insertAdjacentHTML("afterbegin", long.chunks.slice(count - want, count - shown.current!.chunks).join(""));
    }
    shown.current = { long, chunks: want };
    // The spacer above stands for what is not in yet: what it replaced, less what is in.
    const spacer = el.previousElementSibling;
    if (spacer instanceof HTMLElement && spacer.classList.contains("ask-md__spacer")) {
      spacer.style.height = want < count ? `${Math.max(0, Number(spacer.dataset.height) - el.getBoundingClientRect().height)}px` : "0px";
    }
  });
  return <div ref={element} class={className} />;
}

/**
 * An answer's Markdown. While it streams, finished blocks keep their element and only the
 * open block's pieces change; once it has ended it is rendered whole: a long answer off the
 * page thread, showing what streamed (or its plain text) until that render is in, which then
 * takes its place a piece per frame, from the end.
 */
export function AnswerBody({ text, streaming }: { text: string; streaming: boolean }) {
  const mod = markdownModule.value;
  const renderer = useRef<StreamingAnswer.StreamingAnswerRenderer | null>(null);
  const [, setFinishedText] = useState("");
  const [applied, setApplied] = useState({ text: "", step: { count: 0, grown: 0 } });
  const root = useRef<HTMLDivElement>(null);
  // The height of what each spacer stands for, measured before it took its place.
  const spacers = useRef(new Map<string, number>());
  if (mod) renderer.current ??= new mod.StreamingAnswerRenderer({ budgetMs: STREAM_BUDGET_MS });
  const current = renderer.current;
  if (current && !streaming) current.catchUp(text);
  const view: StreamingAnswer.AnswerView | null =
    !current || !mod
      ? null
      : streaming
        ? { pieces: mod.streamedView(current.render(text, false)), settled: false }
        : current.view(text, applied.text === text ? applied.step : { count: 0, grown: 0 });
  const streamed = current !== null && mod !== null && !streaming && view === null ? current.streamed(text) : null;
  const pieces = view?.pieces ?? (streamed && mod ? mod.streamedView(streamed) : null);
  const waiting = current !== null && !streaming && view === null;
  const stepping = view !== null && !streaming && !view.settled;
  useEffect(() => {
    if (!current || streaming || !waiting) return;
    let live = true;
    void current.finish(text, renderBlocksInWorker).then(() => {
      if (live) setFinishedText(text);
    });
    return () => {
      live = false;
    };
  }, [current, text, streaming, waiting]);
  // Scheduled as soon as a step is in (not after its paint), so each frame takes one step.
  useLayoutEffect(() => {
    if (!stepping) return;
    // A few more pieces of the whole render in each frame, so no frame lays out all of it.
    let live = true;
    const from = applied.text === text ? applied.step : { count: 0, grown: 0 };
    nextFrame(() => {
      if (!live || !current) return;
      const next = current.nextStep(text, from);
      const cover = next.count > from.count && root.current ? current.coverOf(text, from, next.count) : null;
      if (cover && root.current) {
        const top = root.current.children[cover.first]?.getBoundingClientRect().top;
        const bottom = root.current.children[cover.last]?.getBoundingClientRect().bottom;
        if (top !== undefined && bottom !== undefined) spacers.current.set(cover.spacer, bottom - top);
      }
      setApplied({ text, step: next });
    });
    return () => {
      live = false;
    };
  });
  if (!pieces) return <div class="ask-md ask-md--plain">{text}</div>;
  return (
    <div ref={root} class="ask-md" data-settled={view?.settled && !streaming ? "true" : undefined}>
      {pieces.map((piece, i) =>
        piece.spacer ? (
          <div key={piece.key} class="ask-md__spacer" data-height={spacers.current.get(piece.key) ?? 0} style={{ height: `${spacers.current.get(piece.key) ?? 0}px` }} />
        ) : piece.long ? (
          <LongBlockPiece key={piece.key} piece={piece} class={blockClass(piece, pieces[i + 1])} />
        ) : (
          <div key={piece.key} class={blockClass(piece, pieces[i + 1])} dangerouslySetInnerHTML={{ __html: piece.html }} />
        ),
      )}
    </div>
  );
}
