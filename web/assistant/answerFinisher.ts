/**
 * The whole render of a finished answer without a long task on the page thread: Markdown and
 * highlighting run in a worker, and the page sanitises the returned pieces in slices of a few
 * milliseconds, yielding between them. The result is the whole render's HTML, in pieces.
 */
import type { AnswerBlocksHtml, LongBlock } from "./askMarkdown";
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
  /** The long block each piece starts with, sanitised part by part, when it goes in in chunks. */
  long?: Array<LongBlock | undefined>;
}

/** What a chunk of a long block is sanitised inside, so that the HTML parser reads it in place. */
const chunkContext: Record<LongBlock["kind"], [string, string]> = {
  code: ["", ""],
  list: ["<ul>", "</ul>"],
  table: ["<table><tbody>", "</tbody></table>"],
};

/** `html` sanitised inside `before` and `after`, or null when the result does not keep them around it. */
function sanitizedWithin(html: string, before: string, after: string): string | null {
  const out = sanitizeAnswerHtml(before + html + after);
  return out.startsWith(before) && out.endsWith(after) ? out.slice(before.length, out.length - after.length) : null;
}

/**
 * The sanitised HTML of the answer, in pieces that join to exactly what sanitising the whole
 * rendered answer gives. Pieces are sanitised one by one (a long block chunk by chunk), yielding
 * to the page between slices; raw HTML in the answer may span blocks, so such an answer is
 * sanitised whole.
 */
export async function finishAnswerHtml(text: string, renderBlocks: AnswerBlocksRenderer, cuts?: readonly number[]): Promise<FinishedHtml> {
  const { pieces, rawHtml, ends, long } = await renderBlocks(text, cuts);
  if (rawHtml) return { htmls: [sanitizeAnswerHtml(pieces.join(""))] };
  let sliceStart = performance.now();
  const sanitize = async (run: () => string | null) => {
    if (performance.now() - sliceStart > SLICE_MS) {
      await nextTask();
      sliceStart = performance.now();
    }
    return run();
  };
  const out: string[] = [];
  const outLong: Array<LongBlock | undefined> = [];
  for (const [i, piece] of pieces.entries()) {
    const block = long?.[i];
    const parts = block ? await sanitizedLongBlock(block, sanitize) : null;
    outLong.push(parts ?? undefined);
    out.push(parts ? parts.open + parts.chunks.join("") + parts.close + parts.after : (await sanitize(() => sanitizeAnswerHtml(piece)))!);
  }
  if (!ends || ends.length !== out.length) return { htmls: out };
  return outLong.some((l) => l !== undefined) ? { htmls: out, ends, long: outLong } : { htmls: out, ends };
}

/** A long block sanitised part by part, or null when a part does not come out in place. */
async function sanitizedLongBlock(block: LongBlock, sanitize: (run: () => string | null) => Promise<string | null>): Promise<LongBlock | null> {
  const open = await sanitize(() => sanitizedWithin(block.open, "", block.close));
  if (open === null) return null;
  const [before, after] = chunkContext[block.kind];
  const chunks: string[] = [];
  for (const chunk of block.chunks) {
    const clean = await sanitize(() => sanitizedWithin(chunk, before, after));
    if (clean === null) return null;
    chunks.push(clean);
  }
  const rest = await sanitize(() => sanitizeAnswerHtml(block.after));
  return { ...block, open, chunks, after: rest! };
}
