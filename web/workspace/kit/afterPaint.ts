/**
 * Runs work in the task after the next frame is drawn, so it does not delay the frame that
 * shows a keystroke. Where no frame comes (no animation frames, a hidden page), it runs after
 * `latestMs` at most. Returns a function that cancels it.
 */
export function afterNextPaint(run: () => void, latestMs = 250): () => void {
  let done = false;
  let frame: number | undefined;
  let task: ReturnType<typeof setTimeout> | undefined;
  const cancel = () => {
    done = true;
    clearTimeout(fallback);
    clearTimeout(task);
    if (frame !== undefined) cancelAnimationFrame(frame);
  };
  const fire = () => {
    if (done) return;
    cancel();
    run();
  };
  const fallback = setTimeout(fire, latestMs);
  if (typeof requestAnimationFrame === "function") {
    frame = requestAnimationFrame(() => {
      frame = undefined;
      task = setTimeout(fire, 0);
    });
  } else {
    task = setTimeout(fire, 0);
  }
  return cancel;
}
