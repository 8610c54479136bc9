/**
 * Planner pages kept by date while the Plan is open. Each page is read whole, changed
 * here and written whole. Writes of one date go out one at a time, in order; a read that
 * answers after a local change (or while a write is out) is dropped, so it never puts an
 * older text over a newer one. A page whose read failed takes no changes.
 */
import { signal, type Signal } from "@preact/signals";
import { failed, failureText, loading, ready, type Loaded } from "../../core/loaded";
import { latestOnly } from "../../core/latest";

export interface PlannerDeps {
  /** The page text; a page that does not exist reads as "". */
  read(date: string): Promise<string>;
  write(date: string, text: string): Promise<void>;
}

/** "unavailable": the page is not read (or its read failed); nothing was changed. */
export type EditOutcome = "saved" | "failed" | "unchanged" | "unavailable";

export interface EditOptions {
  /** On a failed write, go back to the last saved text, unless a newer change was made since. */
  revert: boolean;
}

export interface PlannerPage {
  readonly date: string;
  readonly state: Signal<Loaded<string>>;
  /** Reads the page again; true when the page is usable afterwards. */
  load(): Promise<boolean>;
  edit(change: (text: string) => string, options: EditOptions): Promise<EditOutcome>;
}

export interface PlannerStore {
  page(date: string): PlannerPage;
}

function createPlannerPage(date: string, deps: PlannerDeps): PlannerPage {
  const state = signal<Loaded<string>>(loading);
  const reads = latestOnly();
  let edits = 0;
  let pendingWrites = 0;
  let saved = "";
  let queue: Promise<unknown> = Promise.resolve();

  const isReady = () => state.value.state === "ready";

  return {
    date,
    state,
    async load() {
      const current = reads.begin();
      const editsAtStart = edits;
      const busyAtStart = pendingWrites > 0;
      let text: string | undefined;
      let error: unknown;
      try {
        text = await deps.read(date);
      } catch (err) {
        error = err;
      }
      if (!current() || edits !== editsAtStart || busyAtStart || pendingWrites > 0) return isReady();
      if (text === undefined) {
        state.value = failed(failureText(error));
        return false;
      }
      saved = text;
      state.value = ready(text);
      return true;
    },
    async edit(change, options) {
      const shown = state.value;
      if (shown.state !== "ready") return "unavailable";
      const next = change(shown.value);
      if (next === shown.value) return "unchanged";
      const mine = ++edits;
      state.value = ready(next);
      pendingWrites++;
      const write = queue.then(() => deps.write(date, next));
      queue = write.catch(() => undefined);
      try {
        await write;
        saved = next;
        return "saved";
      } catch {
        if (options.revert && mine === edits) state.value = ready(saved);
        return "failed";
      } finally {
        pendingWrites--;
      }
    },
  };
}

export function createPlannerStore(deps: PlannerDeps): PlannerStore {
  const pages = new Map<string, PlannerPage>();
  return {
    page(date) {
      let page = pages.get(date);
      if (!page) {
        page = createPlannerPage(date, deps);
        pages.set(date, page);
      }
      return page;
    },
  };
}
