/**
 * A view's own short message at the bottom of the window (class `w3-toast`), apart from
 * the shell's toast. Each message is cleared a fixed time after it was shown; a newer one
 * replaces the text. By default the earlier timer still clears whatever is shown when it fires
 * (the Files view); with `eachKeepsItsTime` a newer message cancels it and stays its whole time.
 */
import { signal, type ReadonlySignal } from "@preact/signals";
import { useEffect, useMemo } from "preact/hooks";
import { ToastRegion } from "./ToastRegion";

export const VIEW_TOAST_MS = 1800;

export interface ViewToast {
  readonly text: ReadonlySignal<string>;
  show(text: string): void;
  dispose(): void;
}

export interface ViewToastOptions {
  lifetimeMs?: number;
  eachKeepsItsTime?: boolean;
}

export function createViewToast({ lifetimeMs = VIEW_TOAST_MS, eachKeepsItsTime = false }: ViewToastOptions = {}): ViewToast {
  const text = signal("");
  const timers = new Set<ReturnType<typeof setTimeout>>();
  const cancelAll = () => {
    for (const timer of timers) clearTimeout(timer);
    timers.clear();
  };
  return {
    text,
    show(next) {
      if (eachKeepsItsTime) cancelAll();
      text.value = next;
      const timer = setTimeout(() => {
        timers.delete(timer);
        text.value = "";
      }, lifetimeMs);
      timers.add(timer);
    },
    dispose: cancelAll,
  };
}

/** A toast that lives as long as the component. */
export function useViewToast(options?: ViewToastOptions): ViewToast {
  const toast = useMemo(() => createViewToast(options), []);
  useEffect(() => () => toast.dispose(), [toast]);
  return toast;
}

export function ViewToastLine({ toast, error }: { toast: ViewToast; error?: boolean }) {
  const text = toast.text.value;
  return <ToastRegion>{text && <div class={error ? "w3-toast w3-toast--error" : "w3-toast"}>{text}</div>}</ToastRegion>;
}
