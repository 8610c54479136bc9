import { signal } from "@preact/signals";
import { useRef } from "preact/hooks";
import type * as AskMarkdown from "./askMarkdown";

/**
 * The Markdown pipeline (marked, DOMPurify and every highlight.js language) is large, so it
 * loads when the Ask view first mounts; until it arrives answers show as plain text.
 */
const markdownModule = signal<typeof AskMarkdown | null>(null);
let loading: Promise<unknown> | null = null;

export function loadAnswerMarkdown(): Promise<unknown> {
  loading ??= import("./askMarkdown").then(
    (mod) => {
      markdownModule.value = mod;
    },
    () => {
      loading = null;
    },
  );
  return loading;
}

/** An answer's Markdown; while it streams only its unfinished last block is rendered again. */
export function AnswerBody({ text, streaming }: { text: string; streaming: boolean }) {
  const mod = markdownModule.value;
  const renderer = useRef<AskMarkdown.StreamingAnswerRenderer | null>(null);
  if (!mod) return <div class="ask-md ask-md--plain">{text}</div>;
  renderer.current ??= new mod.StreamingAnswerRenderer();
  const blocks = renderer.current.render(text, !streaming);
  return (
    <div class="ask-md">
      {blocks.map((html, i) => (
        <div key={i} class="ask-md__block" dangerouslySetInnerHTML={{ __html: html }} />
      ))}
    </div>
  );
}
