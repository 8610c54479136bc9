/**
 * The whole render of a finished answer without a long task on the page thread: Markdown and
 * highlighting run in a worker, and the page sanitises the returned pieces in slices of a few
 * milliseconds, yielding between them. The result is the whole render's HTML, in pieces.
 */
import type { AnswerBlocksHtml } from "./askMarkdown";
import { sanitizeAnswerHtml } from "./answerSanitizer";
import type { AnswerRenderReply, AnswerRenderRequest } from "./answerRender.worker";

/**
 * Renders an answer's Markdown to unsanitised HTML pieces (a worker in the page; in-thread in
 * tests), cut where a block ends at one of `cuts` when they are given.
 */
export type AnswerBlocksRenderer = (text: string, cuts?: readonly number[]) => Promise<AnswerBlocksHtml>;

/** A render that takes longer than this is given up on (the caller renders in the page instead). */
const WORKER_LIMIT_MS = 60_000;
/** Sanitising goes on in one task until this much time has passed. */
const SLICE_MS = 12;

let worker: Worker | null = null;
let nextId = 0;
const waiting = new Map<number, { resolve: (blocks: AnswerBlocksHtml) => void; reject: (error: Error) => void }>();

function failAll(error: Error): void {
  worker?.terminate();
  worker = null;
  for (const pending of waiting.values()) pending.reject(error);
  waiting.clear();
}

/** One worker per page, started with the first finished long answer and kept for the next ones. */
function answerWorker(): Worker {
  if (worker) return worker;
  const started = new Worker(new URL("./answerRender.worker.ts", import.meta.url), { type: "module" });
  started.onmessage = (event: MessageEvent<AnswerRenderReply>) => {
    const pending = waiting.get(event.data.id);
    if (!pending) return;
    waiting.delete(event.data.id);
    if (event.data.blocks) pending.resolve(event.data.blocks);
    else pending.reject(new Error(event.data.error || "The answer could not be rendered."));
  };
  started.onerror = (event) => failAll(new Error(event.message || "The answer renderer stopped."));
  worker = started;
  return started;
}

export const renderBlocksInWorker: AnswerBlocksRenderer = (text, cuts) =>
  new Promise((resolve, reject) => {
    if (typeof Worker === "undefined") {
      reject(new Error("No workers here."));
      return;
    }
    const id = ++nextId;
    const timer = setTimeout(() => {
      if (waiting.delete(id)) failAll(new Error("The answer took too long to render."));
    }, WORKER_LIMIT_MS);
    waiting.set(id, {
      resolve: (blocks) => {
        clearTimeout(timer);
        resolve(blocks);
      },
      reject: (error) => {
        clearTimeout(timer);
        reject(error);
      },
    });
    try {
      answerWorker().postMessage({ id, text, ...(cuts ? { cuts: [...cuts] } : {}) } satisfies AnswerRenderRequest);
    } catch (error) {
      waiting.delete(id);
      clearTimeout(timer);
      reject(error instanceof Error ? error : new Error(String(error)));
    }
  });

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** The whole render of an answer in sanitised pieces, with where each piece ends in the text when known. */
export interface FinishedHtml {
  htmls: string[];
  ends?: number[];
}

/**
 * The sanitised HTML of the answer, in pieces that join to exactly what sanitising the whole
 * rendered answer gives. Pieces are sanitised one by one, yielding to the page between slices;
 * raw HTML in the answer may span blocks, so such an answer is sanitised whole.
 */
export async function finishAnswerHtml(text: string, renderBlocks: AnswerBlocksRenderer, cuts?: readonly number[]): Promise<FinishedHtml> {
  const { pieces, rawHtml, ends } = await renderBlocks(text, cuts);
  if (rawHtml) return { htmls: [sanitizeAnswerHtml(pieces.join(""))] };
  const out: string[] = [];
  let sliceStart = performance.now();
  for (const piece of pieces) {
    if (performance.now() - sliceStart > SLICE_MS) {
      await nextTask();
      sliceStart = performance.now();
    }
    out.push(sanitizeAnswerHtml(piece));
  }
  return ends && ends.length === out.length ? { htmls: out, ends } : { htmls: out };
}
