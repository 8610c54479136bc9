import { signal } from "@preact/signals";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import type * as StreamingAnswer from "./streamingAnswer";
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
    },
    () => {
      loading = null;
    },
  );
  return loading;
}

/** A piece that arrived as it came continues the one before it, which gives up its bottom edge. */
function blockClass(piece: StreamingAnswer.AnswerPiece, next: StreamingAnswer.AnswerPiece | undefined): string {
  return "ask-md__block" + (piece.more ? " ask-md__block--more" : "") + (next?.more ? " ask-md__block--cont" : "") + (piece.boxed ? " ask-md__block--boxed" : "");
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
  const [applied, setApplied] = useState({ text: "", count: 0 });
  if (mod) renderer.current ??= new mod.StreamingAnswerRenderer();
  const current = renderer.current;
  const view: StreamingAnswer.AnswerView | null =
    !current || !mod
      ? null
      : streaming
        ? { pieces: mod.streamedView(current.render(text, false)), settled: false }
        : current.view(text, applied.text === text ? applied.count : 0);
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
    nextFrame(() => {
      if (live && current) setApplied((old) => ({ text, count: current.nextStep(text, old.text === text ? old.count : 0) }));
    });
    return () => {
      live = false;
    };
  });
  if (!pieces) return <div class="ask-md ask-md--plain">{text}</div>;
  return (
    <div class="ask-md" data-settled={view?.settled && !streaming ? "true" : undefined}>
      {pieces.map((piece, i) => (
        <div key={piece.key} class={blockClass(piece, pieces[i + 1])} dangerouslySetInnerHTML={{ __html: piece.html }} />
      ))}
    </div>
  );
}
