/**
 * Queued writes the service refused for good are lost; the client core reports them and the
 * shell tells the person with a toast naming what was not saved.
 */
import { onWritesRefused, refusedWritesText } from "../core/outboxReplay";
import { showToast } from "./toast";

/** Shows a toast for each report; returns the operation that stops listening. */
export function toastRefusedWrites(): () => void {
  return onWritesRefused((writes) => showToast(refusedWritesText(writes)));
}
