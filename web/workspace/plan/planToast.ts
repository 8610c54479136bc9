/**
 * The Plan's one toast: a message, its kind and an optional Undo. A newer toast replaces
 * the shown one and cancels its timer.
 */
import { signal, type ReadonlySignal } from "@preact/signals";

export type PlanToastKind = "info" | "success" | "error";

export interface PlanToast {
  msg: string;
  kind: PlanToastKind;
  undo?: () => void;
  id: number;
}

export const NOTIFY_MS = 2600;
export const UNDO_MS = 5000;

export interface PlanToasts {
  readonly current: ReadonlySignal<PlanToast | null>;
  show(toast: Omit<PlanToast, "id">, durationMs: number): void;
  notify(msg: string, kind?: PlanToastKind): void;
  notifyUndo(msg: string, undo: () => void): void;
  /** Hides the toast and runs its Undo. */
  undo(): void;
  hide(): void;
  dispose(): void;
}

export function createPlanToasts(): PlanToasts {
  const current = signal<PlanToast | null>(null);
  let counter = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const hide = () => {
    clearTimeout(timer);
    current.value = null;
  };
  const show = (toast: Omit<PlanToast, "id">, durationMs: number) => {
    clearTimeout(timer);
    const id = ++counter;
    current.value = { ...toast, id };
    timer = setTimeout(() => {
      if (current.value?.id === id) current.value = null;
    }, durationMs);
  };
  return {
    current,
    show,
    notify: (msg, kind = "info") => show({ msg, kind }, NOTIFY_MS),
    notifyUndo: (msg, undo) => show({ msg, kind: "info", undo }, UNDO_MS),
    undo() {
      const undo = current.value?.undo;
      hide();
      undo?.();
    },
    hide,
    dispose: () => clearTimeout(timer),
  };
}
