/**
 * The live transcript as the screen shows it: finished segments in chunks of a fixed size and
 * the running text of the utterance in progress. A full chunk never changes again, so a new
 * segment re-renders only the last chunk, and the cost of one segment stays the same however
 * long the meeting runs. Pieces from the recogniser are handed over at most once per frame.
 * A resumed meeting's earlier lines (see `resumedTranscript`) stand before the lines heard here.
 */
import { batch, signal, type ReadonlySignal } from "@preact/signals";
import { createFrameBatcher, type ScheduleFrame } from "../../assistant/frameBatcher";
import type { TranscriptSegment } from "../meetingRecords";
import { resumedTranscript } from "./resumedTranscript";

export const CHUNK_SIZE = 40;
/** How many of the latest lines heard here the screen-reader region holds (older ones leave it unsaid). */
export const RECENT_HEARD = 3;

/** The latest lines heard in this window, and the position among them of the first one. */
export interface RecentHeard {
  from: number;
  lines: readonly TranscriptSegment[];
}

type Piece = { kind: "final"; segment: TranscriptSegment } | { kind: "partial"; text: string };

export interface TranscriptStore {
  readonly chunks: ReadonlySignal<readonly (readonly TranscriptSegment[])[]>;
  readonly count: ReadonlySignal<number>;
  readonly interim: ReadonlySignal<string>;
  /** The latest finished lines heard here (a resumed meeting's earlier lines are not among them). */
  readonly recentHeard: ReadonlySignal<RecentHeard>;
  addFinal(segment: TranscriptSegment): void;
  setPartial(text: string): void;
  clearInterim(): void;
  /**
   * Shows a resumed meeting's earlier lines (the service's, then those kept locally and not yet
   * on the service) before the lines heard here; a later call replaces the earlier ones.
   */
  showEarlier(service: readonly TranscriptSegment[], kept: readonly TranscriptSegment[]): void;
  /** Shows what is pending now and stops taking pieces. */
  dispose(): void;
}

/** The chunks with `segments` appended; full chunks are shared with the input. */
export function appendToChunks(
  chunks: readonly (readonly TranscriptSegment[])[],
  segments: readonly TranscriptSegment[],
  size = CHUNK_SIZE,
): (readonly TranscriptSegment[])[] {
  const next = chunks.slice();
  for (const segment of segments) {
    const last = next[next.length - 1];
    if (last && last.length < size) next[next.length - 1] = [...last, segment];
    else next.push([segment]);
  }
  return next;
}

export function createTranscriptStore(schedule?: ScheduleFrame): TranscriptStore {
  const chunks = signal<readonly (readonly TranscriptSegment[])[]>([]);
  const count = signal(0);
  const interim = signal("");
  const recentHeard = signal<RecentHeard>({ from: 0, lines: [] });
  let earlier: TranscriptSegment[] = [];
  const heard: TranscriptSegment[] = [];
  let disposed = false;
  const batcher = createFrameBatcher<Piece>((pieces) => {
    const finals: TranscriptSegment[] = [];
    let text: string | null = null;
    for (const piece of pieces) {
      if (piece.kind === "final") {
        finals.push(piece.segment);
        heard.push(piece.segment);
        text = "";
      } else text = piece.text;
    }
    batch(() => {
      if (finals.length > 0) {
        chunks.value = appendToChunks(chunks.peek(), finals);
        count.value += finals.length;
        const lines = [...recentHeard.peek().lines, ...finals].slice(-RECENT_HEARD);
        recentHeard.value = { from: heard.length - lines.length, lines };
      }
      if (text !== null) interim.value = text;
    });
  }, schedule);
  return {
    chunks,
    count,
    interim,
    recentHeard,
    addFinal: (segment) => batcher.push({ kind: "final", segment }),
    setPartial: (text) => batcher.push({ kind: "partial", text }),
    clearInterim: () => batcher.push({ kind: "partial", text: "" }),
    showEarlier: (service, kept) => {
      if (disposed) return;
      batcher.flush();
      earlier = resumedTranscript(service, kept, heard);
      batch(() => {
        chunks.value = appendToChunks([], [...earlier, ...heard]);
        count.value = earlier.length + heard.length;
      });
    },
    dispose: () => {
      disposed = true;
      batcher.flush();
      batcher.dispose();
    },
  };
}
