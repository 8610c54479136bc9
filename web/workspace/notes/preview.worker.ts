/**
 * Turns a note's Markdown into HTML pieces off the page thread, so a long note's preview costs
 * the keys typed into it nothing; the page sanitises what comes back.
 */
import { markdownPieces } from "../../documents/vaultMarkdownParse";

export interface PreviewRequest {
  id: number;
  text: string;
}

export interface PreviewReply {
  id: number;
  pieces?: string[];
  error?: string;
}

/** Sent once, when this script has loaded: the page times parses from here. */
export interface PreviewReady {
  ready: true;
}

export type PreviewMessage = PreviewReply | PreviewReady;

self.onmessage = (event: MessageEvent<PreviewRequest>) => {
  const { id, text } = event.data;
  let reply: PreviewReply;
  try {
    reply = { id, pieces: markdownPieces(text) };
  } catch (failure) {
    reply = { id, error: failure instanceof Error ? failure.message : String(failure) };
  }
  (self as unknown as Worker).postMessage(reply);
};

(self as unknown as Worker).postMessage({ ready: true } satisfies PreviewReady);
