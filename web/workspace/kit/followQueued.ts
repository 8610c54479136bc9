/**
 * Binds an editor's autosave to what the outbox does with the text it left queued: the
 * indicator turns from "queued" to "saved" once the outbox delivered that text, and to
 * "error" when the service refused it; a text the outbox kept in a conflict copy (the file had
 * changed elsewhere) goes to `onConflict`, so the editor shows the service's text and says where.
 */
import type { Autosave } from "./autosave";
import type { DurableText, WriteConflict } from "./durableText";

export function followQueuedWrites(durable: DurableText, autosave: Autosave, onConflict?: (conflict: WriteConflict) => void): () => void {
  return durable.follow({
    saved: (text) => autosave.settled("saved", text),
    conflict: (conflict) => {
      onConflict?.(conflict);
      autosave.settled("saved");
    },
    refused: () => autosave.settled("error"),
  });
}
