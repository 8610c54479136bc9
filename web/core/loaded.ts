/**
 * The state of something read from outside: still `loading`, `ready` with its
 * value, or `failed` with a text a person can read. A loader returns one of
 * these instead of a value-or-null pair, so an empty reply and a failed request
 * stay apart (an editor must never write back a document whose read failed).
 */

export type Loaded<T> =
  | { readonly state: "loading" }
  | { readonly state: "ready"; readonly value: T }
  | { readonly state: "failed"; readonly message: string };

export const loading: Loaded<never> = Object.freeze({ state: "loading" });

export function ready<T>(value: T): Loaded<T> {
  return { state: "ready", value };
}

export function failed(message: string): Loaded<never> {
  return { state: "failed", message };
}

/** The text of a thrown value; never empty. */
export function failureText(error: unknown): string {
  const text = error instanceof Error ? error.message : typeof error === "string" ? error : "";
  return text.trim() === "" ? "Something went wrong." : text;
}

/** Settles `work` into `ready` or `failed`; it never rejects. */
export async function settle<T>(work: Promise<T> | (() => Promise<T>)): Promise<Loaded<T>> {
  try {
    return ready(await (typeof work === "function" ? work() : work));
  } catch (error) {
    return failed(failureText(error));
  }
}

/** The ready value, else `fallback` (while loading and after a failure). */
export function valueOr<T>(loaded: Loaded<T>, fallback: T): T {
  return loaded.state === "ready" ? loaded.value : fallback;
}

/** Applies `map` to a ready value; loading and failed pass through unchanged. */
export function mapLoaded<T, U>(loaded: Loaded<T>, map: (value: T) => U): Loaded<U> {
  return loaded.state === "ready" ? ready(map(loaded.value)) : loaded;
}
