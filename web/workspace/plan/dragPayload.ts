/**
 * What is being dragged in the Plan: a next step (board, task pool) or a planner line
 * (timeline, planner day). One drag at a time; a drop takes the payload and clears it.
 */
import type { NextStepItem } from "../../core/records";

export interface DraggedPlannerLine {
  date: string;
  line: number;
  raw: string;
}

let draggedTask: NextStepItem | null = null;
let draggedPlannerLine: DraggedPlannerLine | null = null;

export function startTaskDrag(item: NextStepItem, event: DragEvent): void {
  draggedTask = item;
  draggedPlannerLine = null;
  event.dataTransfer?.setData("text/plain", item.text);
  if (event.dataTransfer) event.dataTransfer.effectAllowed = "move";
}

export function startLineDrag(line: DraggedPlannerLine, event: DragEvent): void {
  draggedPlannerLine = line;
  draggedTask = null;
  event.dataTransfer?.setData("text/plain", line.raw);
  if (event.dataTransfer) event.dataTransfer.effectAllowed = "move";
}

export function takeTask(): NextStepItem | null {
  const item = draggedTask;
  draggedTask = null;
  return item;
}

export function takePlannerLine(): DraggedPlannerLine | null {
  const line = draggedPlannerLine;
  draggedPlannerLine = null;
  return line;
}

export function isDraggingTask(): boolean {
  return draggedTask !== null;
}

export function isDraggingLine(): boolean {
  return draggedPlannerLine !== null;
}

export function endDrag(): void {
  draggedTask = null;
  draggedPlannerLine = null;
}
