/**
 * A component whose code arrives on first use. `load` gives the component itself
 * (for code that is already in the bundle) or a promise of it (an `import()`),
 * and is called once, on the first render; after a failure the person can try
 * again. Views show that they are opening; slots stay empty until their code is
 * there. Both show a failure as text.
 */
import { signal } from "@preact/signals";
import type { ComponentType } from "preact";
import { failed, failureText, loading, ready, type Loaded } from "../core/loaded";

export type LoadComponent<P = object> = () => ComponentType<P> | PromiseLike<ComponentType<P>>;

export interface LazyOptions {
  /** Names the part in the progress and failure texts. */
  label: string;
  /** Render nothing (rather than a progress text) while the code loads. */
  quiet?: boolean;
}

function isPromiseLike<T>(value: unknown): value is PromiseLike<T> {
  return (typeof value === "object" || typeof value === "function") && value !== null && typeof (value as PromiseLike<T>).then === "function";
}

export function openingText(label: string): string {
  return `Opening ${label}…`;
}

export function loadFailedText(label: string, message: string): string {
  return `${label} could not be opened: ${message}`;
}

export function lazyComponent<P extends object>(load: LoadComponent<P>, options: LazyOptions): ComponentType<P> {
  const state = signal<Loaded<ComponentType<P>> | null>(null);

  const start = () => {
    try {
      const got = load();
      if (!isPromiseLike<ComponentType<P>>(got)) {
        state.value = ready(got);
        return;
      }
      state.value = loading;
      got.then(
        (component) => (state.value = ready(component)),
        (error: unknown) => (state.value = failed(failureText(error))),
      );
    } catch (error) {
      state.value = failed(failureText(error));
    }
  };

  function Lazy(props: P) {
    if (state.peek() === null) start();
    const current = state.value!;
    if (current.state === "ready") {
      const Component = current.value;
      return <Component {...props} />;
    }
    if (current.state === "loading") {
      if (options.quiet) return null;
      return (
        <div class="surface-empty" aria-busy="true" data-lazy-loading={options.label}>
          <p>{openingText(options.label)}</p>
        </div>
      );
    }
    return (
      <div class="surface-empty" role="alert" data-lazy-failed={options.label}>
        <p>{loadFailedText(options.label, current.message)}</p>
        <button type="button" onClick={start}>
          Try again
        </button>
      </div>
    );
  }
  Lazy.displayName = `Lazy(${options.label})`;
  return Lazy;
}
