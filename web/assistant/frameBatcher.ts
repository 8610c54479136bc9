/**
 * Collects pieces that arrive faster than the screen can show them (streamed
 * answer text, live transcript words) and hands them over together, at most once
 * per scheduled frame. After `dispose` nothing more is handed over; what was
 * pending is dropped, so call `flush` first to keep it.
 */

export interface FrameBatcher<T> {
  push(piece: T): void;
  /** Hands over what is pending now, without waiting for the frame. */
  flush(): void;
  dispose(): void;
}

export type ScheduleFrame = (callback: () => void) => void;

/** Before the next paint where there is one, else on the next turn of the event loop. */
export function nextFrame(callback: () => void): void {
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(() => callback());
  else setTimeout(callback, 0);
}

export function createFrameBatcher<T>(apply: (pieces: T[]) => void, schedule: ScheduleFrame = nextFrame): FrameBatcher<T> {
  let pending: T[] = [];
  let scheduled = false;
  let disposed = false;

  const flush = () => {
    scheduled = false;
    if (disposed || pending.length === 0) return;
    const pieces = pending;
    pending = [];
    apply(pieces);
  };

  return {
    push(piece) {
      if (disposed) return;
      pending.push(piece);
      if (!scheduled) {
        scheduled = true;
        schedule(flush);
      }
    },
    flush,
    dispose() {
      disposed = true;
      pending = [];
    },
  };
}
