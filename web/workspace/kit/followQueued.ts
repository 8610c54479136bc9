/**
 * Binds an editor's autosave to what the outbox does with the text it left queued: the
 * indicator turns from "queued" to "saved" once the outbox delivered that text, and to
 * "error" when the service refused it; a text the outbox kept in a conflict copy (the file had
 * changed elsewhere) goes to `onConflict`, so the editor shows the service's text and says where,
 * and what the person typed after that text and had not yet written goes to the same copy.
 */
import type { Autosave } from "./autosave";
import type { DurableText, WriteConflict } from "./durableText";

export function followQueuedWrites(durable: DurableText, autosave: Autosave, onConflict?: (conflict: WriteConflict) => void): () => void {
  return durable.follow({
    saved: (text) => autosave.settled("saved", text),
    conflict: (conflict) => {
      // Typed after the queued text, before the service's text showed: it joins the copy.
      const unwritten = autosave.pending() ? autosave.latestText() : null;
      autosave.replaced(conflict.theirs);
      onConflict?.(conflict);
      autosave.settled("saved");
      // A copy that cannot be rewritten leaves the text kept in this browser for the next open.
      if (unwritten !== null && unwritten !== conflict.theirs) durable.keepInCopy(unwritten, conflict).catch(() => undefined);
    },
    refused: () => autosave.settled("error"),
  });
}
