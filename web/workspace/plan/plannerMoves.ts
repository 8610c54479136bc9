/** Moving planner lines between and within days, over the planner store. */
import { dayLabel } from "./planDates";
import { appendRawLine, lineAt, plannerTemplate, removeLine } from "./plannerPage";
import type { PlannerStore } from "./plannerStore";
import type { DraggedPlannerLine } from "./dragPayload";

export const UNREADABLE_DAY = "This day couldn't be read — nothing was changed";

/**
 * The line's index in `text`: where the drag found it when it is still there, else the
 * first line with the same text; -1 when it is gone.
 */
export function findDraggedLine(text: string, dragged: Pick<DraggedPlannerLine, "line" | "raw">): number {
  if (lineAt(text, dragged.line) === dragged.raw) return dragged.line;
  return text.split("\n").indexOf(dragged.raw);
}

/**
 * Adds the line to the target day, then takes it off its own day. A failed second save
 * leaves the line on both days. Returns the toast text.
 */
export async function moveLineToDay(planner: PlannerStore, dragged: DraggedPlannerLine, targetDate: string, now: Date): Promise<{ msg: string; ok: boolean }> {
  const source = planner.page(dragged.date);
  const target = planner.page(targetDate);
  if (source.state.value.state !== "ready" || target.state.value.state !== "ready") return { msg: UNREADABLE_DAY, ok: false };
  const added = await target.edit((text) => appendRawLine(text.trim() === "" ? plannerTemplate(targetDate) : text, dragged.raw), { revert: false });
  if (added !== "saved") return { msg: "Couldn't save planner", ok: false };
  const removed = await source.edit((text) => {
    const at = findDraggedLine(text, dragged);
    return at < 0 ? text : removeLine(text, at);
  }, { revert: false });
  if (removed === "failed" || removed === "unavailable") return { msg: "Couldn't save planner", ok: false };
  return { msg: `Moved to ${dayLabel(targetDate, now)}`, ok: true };
}
