import { signal } from "@preact/signals";
import { useEffect, useRef, useState } from "preact/hooks";
import type * as StreamingAnswer from "./streamingAnswer";
import { renderBlocksInWorker } from "./answerFinisher";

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
  return "ask-md__block" + (piece.more ? " ask-md__block--more" : "") + (next?.more ? " ask-md__block--cont" : "");
}

/**
 * An answer's Markdown. While it streams, finished blocks keep their element and only the
 * open block's pieces change; once it has ended it is rendered whole: a long answer off the
 * page thread, showing what streamed (or its plain text) until that render is in.
 */
export function AnswerBody({ text, streaming }: { text: string; streaming: boolean }) {
  const mod = markdownModule.value;
  const renderer = useRef<StreamingAnswer.StreamingAnswerRenderer | null>(null);
  const [, setFinishedText] = useState("");
  if (mod) renderer.current ??= new mod.StreamingAnswerRenderer();
  const current = renderer.current;
  const pieces = !current ? null : streaming ? current.render(text, false) : (current.settled(text) ?? current.streamed(text));
  const waiting = current !== null && !streaming && pieces !== null && current.settled(text) === null;
  const unrendered = current !== null && !streaming && pieces === null;
  useEffect(() => {
    if (!current || streaming || (!waiting && !unrendered)) return;
    let live = true;
    void current.finish(text, renderBlocksInWorker).then(() => {
      if (live) setFinishedText(text);
    });
    return () => {
      live = false;
    };
  }, [current, text, streaming, waiting, unrendered]);
  if (!pieces) return <div class="ask-md ask-md--plain">{text}</div>;
  return (
    <div class="ask-md" data-settled={!streaming && !waiting ? "true" : undefined}>
      {pieces.map((piece, i) => (
        <div key={i} class={blockClass(piece, pieces[i + 1])} dangerouslySetInnerHTML={{ __html: piece.html }} />
      ))}
    </div>
  );
}
