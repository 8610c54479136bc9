/**
 * Renders finished answers off the page thread: Markdown and code highlighting (with language
 * detection) of an answer of any length, returned as unsanitised HTML cut between its top-level
 * blocks. The page sanitises the pieces (that needs its DOM) a few at a time.
 */
import { createAskMarkdownBlocks, type AnswerBlocksHtml } from "./askMarkdown";

export interface AnswerRenderRequest {
  id: number;
  text: string;
  /** Offsets where the page can change over from what streamed to the whole render. */
  cuts?: number[];
}

export interface AnswerRenderReply {
  id: number;
  blocks?: AnswerBlocksHtml;
  error?: string;
}

const renderBlocks = createAskMarkdownBlocks();

self.onmessage = (event: MessageEvent<AnswerRenderRequest>) => {
  const { id, text, cuts } = event.data;
  let reply: AnswerRenderReply;
  try {
    reply = { id, blocks: renderBlocks(String(text), Array.isArray(cuts) ? cuts.filter((c) => typeof c === "number") : undefined) };
  } catch (failure) {
    reply = { id, error: failure instanceof Error ? failure.message : String(failure) };
  }
  (self as unknown as Worker).postMessage(reply);
};
