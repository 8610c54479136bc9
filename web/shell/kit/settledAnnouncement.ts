/**
 * What a live region says, once the text it would say has settled. A status that flickers
 * (a line waiting to be sent for a moment, a loading label that is replaced at once) would
 * otherwise be read out at every change; here a text is said only after it has stayed the
 * same for a quiet spell, and never twice in a row. An empty text clears the region at once:
 * clearing is not read out, and the next text is said again even when it repeats the last one.
 *
 * The region itself must stay in the page, empty, before its first text: screen readers
 * announce changes to a region that exists, and rarely one inserted together with its text.
 */
import { useEffect, useRef, useState } from "preact/hooks";

/** How long a text must stay unchanged before it is said. */
export const SETTLE_MS = 1500;

export interface AnnouncementSettler {
  /** The text the region would say now; said once it has stayed so for the quiet spell. */
  offer(text: string): void;
  /** Drops a text still waiting to settle. */
  dispose(): void;
}

/** Calls `say` with each settled text (and with "" when the region is to be cleared). */
export function createAnnouncementSettler(say: (text: string) => void, quietMs = SETTLE_MS): AnnouncementSettler {
  let said = "";
  let waiting: string | null = null;
  let handle: ReturnType<typeof setTimeout> | undefined;
  const cancel = () => {
    if (waiting !== null) clearTimeout(handle);
    waiting = null;
  };
  return {
    offer(raw) {
      const text = raw.trim();
      if (text === (waiting ?? said)) return;
      cancel();
      if (text === "") {
        if (said !== "") say((said = ""));
        return;
      }
      // Back to what was said last before the change settled: nothing new to say.
      if (text === said) return;
      waiting = text;
      handle = setTimeout(() => {
        waiting = null;
        say((said = text));
      }, quietMs);
    },
    dispose: cancel,
  };
}

/** Joins the parts of a status that are shown ("" parts left out) into the one text a region says. */
export function announcementOf(parts: readonly string[]): string {
  return parts
    .map((p) => p.trim())
    .filter((p) => p !== "")
    .join(" ");
}

/** The text a live region holds for `text`: what has settled of it (see above); "" at first. */
export function useSettledAnnouncement(text: string, quietMs = SETTLE_MS): string {
  const [said, setSaid] = useState("");
  const settler = useRef<AnnouncementSettler | null>(null);
  settler.current ??= createAnnouncementSettler(setSaid, quietMs);
  useEffect(() => settler.current!.offer(text), [text]);
  useEffect(() => () => settler.current!.dispose(), []);
  return said;
}
