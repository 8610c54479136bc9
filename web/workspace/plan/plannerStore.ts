/**
 * Planner pages kept by date while the Plan is open. Each page is read whole, changed
 * here and written whole. Writes of one date go out one at a time, in order; a read that
 * answers after a local change (or while a write is out) is dropped, so it never puts an
 * older text over a newer one. A page whose read failed takes no changes.
 *
 * With a durable text path (kit/durableText) each change is also kept locally at once, a page
 * that changed elsewhere is not overwritten (both texts are kept, the page shows the other
 * one), and `leavePage` sends unwritten pages as the page goes away.
 */
import { signal, type Signal } from "@preact/signals";
import { conflictText, isWriteConflict, type DurableText } from "../kit/durableText";
import { failed, failureText, loading, ready, type Loaded } from "../../core/loaded";
import { latestOnly } from "../../core/latest";

export interface PlannerDeps {
  /** The page text; a page that does not exist reads as "". */
  read(date: string): Promise<string>;
  write(date: string, text: string): Promise<void>;
  /** The durable write path of a page; without one, writes go straight to `write`. */
  durable?(date: string): DurableText;
  /** The person's change went to a copy because the page changed elsewhere. */
  onConflict?(message: string): void;
}

/**
 * "unavailable": the page is not read (or its read failed); nothing was changed.
 * "conflict": the page changed elsewhere; the change (or a newer one) was kept in a copy and the page shows the other text.
 */
export type EditOutcome = "saved" | "failed" | "unchanged" | "unavailable" | "conflict";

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
  /** Synchronous, for page hide: sends every page whose write has not finished. */
  leavePage(): void;
  /** Stops following the pages' queued writes (the Plan closed). */
  dispose(): void;
}

interface PageInternals {
  page: PlannerPage;
  leave(): void;
  dispose(): void;
}

function createPlannerPage(date: string, deps: PlannerDeps): PageInternals {
  const state = signal<Loaded<string>>(loading);
  const durable = deps.durable?.(date) ?? null;
  const reads = latestOnly();
  let edits = 0;
  let pendingWrites = 0;
  let saved = "";
  let queue: Promise<unknown> = Promise.resolve();
  /** The text of the newest change: the copy ends up holding it when the page changed elsewhere. */
  let newest = "";
  /** Counts the times the page took the other text after a change made elsewhere: older changes are never written. */
  let takenTheirs = 0;
  /** The newest read of the page: a change made before the page was first shown waits for it. */
  let lastLoad: Promise<boolean> | null = null;

  const isReady = () => state.value.state === "ready";

  const showTheirs = (theirs: string, copy: string) => {
    saved = theirs;
    state.value = ready(theirs);
    deps.onConflict?.(conflictText(copy));
  };
  // A change queued offline that the outbox kept in a copy (the page changed elsewhere meanwhile);
  // changes made after it and not yet written join that copy.
  const unfollow =
    durable?.follow({
      conflict: (c) => {
        const unwritten = pendingWrites > 0 ? newest : null;
        takenTheirs += 1;
        showTheirs(c.theirs, c.copy);
        if (unwritten !== null && unwritten !== c.theirs) durable.keepInCopy(unwritten, c).catch(() => undefined);
      },
    }) ?? (() => undefined);

  const writeText = async (text: string): Promise<void> => {
    if (!durable) return deps.write(date, text);
    const outcome = await durable.write(text, () => newest);
    if (isWriteConflict(outcome)) {
      takenTheirs += 1;
      showTheirs(outcome.theirs, outcome.copy);
    }
  };

  async function readPage(): Promise<boolean> {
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
    if (durable) {
      const opened = durable.opened(text);
      saved = text;
      state.value = ready(opened.text);
      if (opened.verdict === "resend") void page.edit(() => opened.text, { revert: false }).catch(() => undefined);
      if (opened.conflict) opened.conflict.then((c) => showTheirs(c.theirs, c.copy), () => undefined);
      return true;
    }
    saved = text;
    state.value = ready(text);
    return true;
  }

  const page: PlannerPage = {
    date,
    state,
    load() {
      const run = readPage();
      lastLoad = run;
      return run;
    },
    async edit(change, options) {
      // A change made while the page is first read (a card put on the day at once) lands on the read text.
      for (let seen: Promise<boolean> | null = null; state.value.state === "loading" && lastLoad !== seen; ) {
        seen = lastLoad;
        await seen;
      }
      const shown = state.value;
      if (shown.state !== "ready") return "unavailable";
      const next = change(shown.value);
      if (next === shown.value && !(durable && next !== saved)) return "unchanged";
      const mine = ++edits;
      const base = takenTheirs;
      newest = next;
      state.value = ready(next);
      durable?.changed(next);
      pendingWrites++;
      // Made on a text the page no longer shows: the copy holds it (or a newer change), the page never will.
      const write = queue.then(() => (base === takenTheirs ? writeText(next) : undefined));
      queue = write.catch(() => undefined);
      try {
        await write;
        if (base !== takenTheirs) return "conflict";
        saved = next;
        return "saved";
      } catch {
        if (options.revert && mine === edits) {
          state.value = ready(saved);
          durable?.reverted(saved);
        }
        return "failed";
      } finally {
        pendingWrites--;
      }
    },
  };
  return {
    page,
    leave() {
      const shown = state.peek();
      if (durable && shown.state === "ready" && (pendingWrites > 0 || shown.value !== saved)) durable.leave(shown.value);
    },
    dispose: unfollow,
  };
}

export function createPlannerStore(deps: PlannerDeps): PlannerStore {
  const pages = new Map<string, PageInternals>();
  return {
    page(date) {
      let page = pages.get(date);
      if (!page) {
        page = createPlannerPage(date, deps);
        pages.set(date, page);
      }
      return page.page;
    },
    leavePage() {
      for (const page of pages.values()) page.leave();
    },
    dispose() {
      for (const page of pages.values()) page.dispose();
      pages.clear();
    },
  };
}
