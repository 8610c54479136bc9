/**
 * Decorative motion (the background glow's breathing, the presence orb turning at rest) runs only
 * while someone can be watching: the page is shown, the window has the focus, the pointer was
 * used in it lately, and the desktop does not ask for reduced motion. Typing rests it too, until
 * the pointer moves again: every frame of it is drawn under large blurs, which software
 * rendering pays for with slower keystrokes. An idle or covered window costs (almost) nothing.
 *
 * - `ambientMotion`: true while decorative motion may run.
 * - `startAmbientMotion`: follows the page and the person; returns the function that stops it.
 *   It marks the root element with `data-motion="on"` or `"still"`; the stylesheet pauses every
 *   element of class `zu-ambient` while still.
 */
import { signal } from "@preact/signals";

export const ambientMotion = signal(true);

/** Without a key press, click, wheel or pointer move for this long, decorative motion stops. */
export const AMBIENT_IDLE_MS = 30_000;

export const AMBIENT_CLASS = "zu-ambient";

export interface AmbientInputs {
  hidden: boolean;
  focused: boolean;
  idle: boolean;
  typing: boolean;
  reducedMotion: boolean;
}

export function ambientMotionAllowed({ hidden, focused, idle, typing, reducedMotion }: AmbientInputs): boolean {
  return !hidden && focused && !idle && !typing && !reducedMotion;
}

const POINTER_EVENTS = ["pointerdown", "pointermove", "wheel", "touchstart"] as const;

export interface AmbientOptions {
  idleMs?: number;
  now?: () => number;
}

export function startAmbientMotion(win: Window = window, options: AmbientOptions = {}): () => void {
  const idleMs = options.idleMs ?? AMBIENT_IDLE_MS;
  const now = options.now ?? (() => Date.now());
  const doc = win.document;
  const reduced = typeof win.matchMedia === "function" ? win.matchMedia("(prefers-reduced-motion: reduce)") : null;
  let idle = false;
  let typing = false;
  let lastInput = now();
  let timer: ReturnType<typeof setTimeout> | undefined;

  const update = () => {
    const allowed = ambientMotionAllowed({
      hidden: doc.visibilityState === "hidden",
      focused: doc.hasFocus(),
      idle,
      typing,
      reducedMotion: reduced?.matches === true,
    });
    ambientMotion.value = allowed;
    doc.documentElement.dataset["motion"] = allowed ? "on" : "still";
  };

  // One timer for the whole quiet period: input only records its time, so a moving pointer does
  // not reschedule anything.
  const watchQuiet = (delay: number) => {
    if (timer !== undefined) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = undefined;
      const quiet = now() - lastInput;
      if (quiet >= idleMs) {
        idle = true;
        update();
      } else watchQuiet(idleMs - quiet);
    }, delay);
  };

  const onInput = () => {
    lastInput = now();
    if (!idle && !typing) return;
    const wasIdle = idle;
    idle = false;
    typing = false;
    update();
    if (wasIdle) watchQuiet(idleMs);
  };
  const onKey = () => {
    lastInput = now();
    if (typing) return;
    typing = true;
    update();
  };
  // A page that is shown or focused again counts as looked at.
  const onShownOrFocused = () => {
    if (doc.visibilityState !== "hidden" && doc.hasFocus()) onInput();
    update();
  };

  for (const name of POINTER_EVENTS) win.addEventListener(name, onInput, { capture: true, passive: true });
  win.addEventListener("keydown", onKey, { capture: true, passive: true });
  win.addEventListener("focus", onShownOrFocused);
  win.addEventListener("blur", update);
  doc.addEventListener("visibilitychange", onShownOrFocused);
  reduced?.addEventListener?.("change", update);
  update();
  watchQuiet(idleMs);

  return () => {
    if (timer !== undefined) clearTimeout(timer);
    for (const name of POINTER_EVENTS) win.removeEventListener(name, onInput, { capture: true });
    win.removeEventListener("keydown", onKey, { capture: true });
    win.removeEventListener("focus", onShownOrFocused);
    win.removeEventListener("blur", update);
    doc.removeEventListener("visibilitychange", onShownOrFocused);
    reduced?.removeEventListener?.("change", update);
    delete doc.documentElement.dataset["motion"];
    ambientMotion.value = true;
  };
}
