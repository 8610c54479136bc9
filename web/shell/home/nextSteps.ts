/**
 * Flattening of the next-steps reply, whatever grouping the service used.
 */
import { countOf, firstField, firstFlag, isRecord, listOf, recordsOf, type ServerRecord } from "../../core/fields";

/** A step item as the dashboard shows it. */
export interface StepItem {
  text: string;
  due: string;
  done: boolean;
}

export const EmptyNextSteps: ServerRecord = Object.freeze({ groups: [], count: 0 });

function firstList(record: ServerRecord, keys: readonly string[]): unknown[] {
  for (const key of keys) if (Array.isArray(record[key])) return record[key] as unknown[];
  return [];
}

function toStepItem(item: ServerRecord): StepItem {
  return {
    text: firstField(item, ["text", "title", "label", "task", "name"]),
    due: firstField(item, ["due", "when", "date"]),
    done: firstFlag(item, ["done", "checked", "completed"]),
  };
}

/** Groups (or sections) with items (or steps or tasks), then the reply's own items; items without text are dropped. */
export function normalizeNextSteps(reply: unknown): StepItem[] {
  if (!isRecord(reply)) return [];
  const groups = recordsOf(firstList(reply, ["groups", "sections"]));
  const raw = [
    ...groups.flatMap((group) => recordsOf(firstList(group, ["items", "steps", "tasks"]))),
    ...recordsOf(reply.items),
  ];
  return raw.map(toStepItem).filter((step) => step.text !== "");
}

/** The projects view's count: the reply's `count` unless 0, else the items (or steps) of its groups. */
export function nextStepsCount(reply: unknown): number {
  if (!isRecord(reply)) return 0;
  const count = countOf(reply.count);
  if (count !== undefined && count !== 0) return count;
  return recordsOf(reply.groups).reduce(
    (sum, group) => sum + listOf(Array.isArray(group.items) ? group.items : group.steps).length,
    0,
  );
}
