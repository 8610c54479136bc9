/**
 * What became of queued writes that no open view can tell: writes the service refused for good
 * are lost, and the shell names what was not saved; a text the outbox kept in a copy because its
 * file changed elsewhere is named with where it went (an open editor of the file says so itself).
 */
import { conflictText } from "../core/conflictCopies";
import { onUnwatchedCopy, onWritesRefused, refusedWritesText } from "../core/outboxReplay";
import { showToast } from "./toast";

/** Shows a toast for each report; returns the operation that stops listening. */
export function toastRefusedWrites(): () => void {
  return onWritesRefused((writes) => showToast(refusedWritesText(writes)));
}

/** Shows where each queued text went that was kept in a copy while no editor had its file open. */
export function toastUnwatchedCopies(): () => void {
  return onUnwatchedCopy((write) => showToast(conflictText(write.copy)));
}
