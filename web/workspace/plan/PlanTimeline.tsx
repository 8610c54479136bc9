/** Timeline mode: seven days of planner pages, from two days back to four ahead; lines move between days by drag and drop. */
import { useEffect, useMemo, useState } from "preact/hooks";
import { SkeletonRows } from "../kit/pageKit";
import { itemActionName } from "../../shell/kit/text";
import { endDrag, isDraggingLine, startLineDrag, takePlannerLine } from "./dragPayload";
import { addDays, dayLabel, todayDate } from "./planDates";
import { moveLineToDay, UNREADABLE_DAY } from "./plannerMoves";
import { lineAt, parseChecklist, setChecklistLine } from "./plannerPage";
import type { PlannerPage } from "./plannerStore";
import type { PlanModeProps } from "./PlanView";

export function timelineDates(today: string): string[] {
  return Array.from({ length: 7 }, (_, i) => addDays(today, i - 2));
}

export function PlanTimeline({ store, toasts }: PlanModeProps) {
  const now = useMemo(() => store.now(), [store]);
  const today = todayDate(now);
  const pages = useMemo(() => timelineDates(today).map((date) => store.planner.page(date)), [store, today]);
  const [read, setRead] = useState(false);
  const [over, setOver] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    void Promise.all(pages.map((page) => page.load())).then(() => {
      if (live) setRead(true);
    });
    return () => {
      live = false;
    };
  }, [pages]);

  if (!read) return <SkeletonRows n={5} />;

  async function toggle(page: PlannerPage, line: number, checked: boolean) {
    const outcome = await page.edit((text) => setChecklistLine(text, line, checked), { revert: false });
    if (outcome === "failed") toasts.notify("Couldn't save planner", "error");
    else if (outcome === "unavailable") toasts.notify(UNREADABLE_DAY, "error");
  }

  /** Shift+ArrowLeft/Right on a line's box moves the line to the day before or after; the focus follows it. */
  async function moveByKey(page: PlannerPage, line: number, text: string, event: KeyboardEvent) {
    const step = event.key === "ArrowLeft" ? -1 : event.key === "ArrowRight" ? 1 : 0;
    if (!event.shiftKey || event.altKey || event.ctrlKey || event.metaKey || step === 0) return;
    event.preventDefault();
    const dates = pages.map((p) => p.date);
    const target = dates[dates.indexOf(page.date) + step];
    if (target === undefined) return;
    const result = await moveLineToDay(store.planner, { date: page.date, line, raw: lineAt(text, line) }, target, now);
    toasts.notify(result.msg, result.ok ? "success" : "error");
    if (!result.ok) return;
    requestAnimationFrame(() => {
      const boxes = document.querySelectorAll<HTMLElement>(`.pl3-lane[data-day="${target}"] .pl3-chip .w3-check`);
      boxes[boxes.length - 1]?.focus();
    });
  }

  async function drop(page: PlannerPage, event: DragEvent) {
    event.preventDefault();
    setOver(null);
    const dragged = takePlannerLine();
    if (!dragged || dragged.date === page.date) return;
    const result = await moveLineToDay(store.planner, dragged, page.date, now);
    toasts.notify(result.msg, result.ok ? "success" : "error");
  }

  return (
    <div class="pl3-timeline">
      {pages.map((page) => {
        const state = page.state.value;
        const text = state.state === "ready" ? state.value : "";
        const items = parseChecklist(text);
        const done = items.filter((item) => item.checked).length;
        return (
          <section
            key={page.date}
            class={["w3-card", "pl3-lane", page.date === today ? "is-today" : "", over === page.date ? "is-over" : ""].filter(Boolean).join(" ")}
            aria-label={dayLabel(page.date, now)}
            data-day={page.date}
            onDragOver={(e) => {
              if (!isDraggingLine() || state.state !== "ready") return;
              e.preventDefault();
              if (over !== page.date) setOver(page.date);
            }}
            onDragLeave={(e) => {
              if (!(e.currentTarget as HTMLElement).contains(e.relatedTarget as Node | null)) setOver(null);
            }}
            onDrop={(e) => void drop(page, e)}
          >
            <header class="pl3-lane__head">
              <span class="pl3-lane__day">{dayLabel(page.date, now)}</span>
              {items.length > 0 && (
                <span class="pl3-lane__count">
                  {done}/{items.length}
                </span>
              )}
            </header>
            {state.state === "failed" ? (
              <p class="pl3-lane__error" role="alert">
                Couldn't load this day.
              </p>
            ) : items.length === 0 ? (
              <p class="pl3-lane__empty">Drop a task here</p>
            ) : (
              <div class="pl3-lane__items">
                {items.map((item) => (
                  <div
                    key={item.line}
                    class={item.checked ? "pl3-chip is-done" : "pl3-chip"}
                    draggable
                    onDragStart={(e) => startLineDrag({ date: page.date, line: item.line, raw: lineAt(text, item.line) }, e)}
                    onDragEnd={endDrag}
                  >
                    <button
                      type="button"
                      class={item.checked ? "w3-check w3-check--sm is-on" : "w3-check w3-check--sm"}
                      aria-label={itemActionName(item.checked ? "Mark not done" : "Mark done", item.text)}
                      aria-keyshortcuts="Shift+ArrowLeft Shift+ArrowRight"
                      title="Shift+Left or Shift+Right moves it to another day"
                      onClick={() => void toggle(page, item.line, !item.checked)}
                      onKeyDown={(e) => void moveByKey(page, item.line, text, e)}
                    />
                    <span class="pl3-chip__text" title={item.text}>{item.text}</span>
                  </div>
                ))}
              </div>
            )}
          </section>
        );
      })}
    </div>
  );
}
