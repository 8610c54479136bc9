/** Planner mode: the task pool beside one day's page, with adding, ticking, ordering and deleting. */
import { memo } from "preact/compat";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import type { NextStepItem } from "../../core/records";
import { humanizeKey, itemActionName } from "../../shell/kit/text";
import { EmptyState, ErrorState, ProgressMeter, SkeletonRows } from "../kit/pageKit";
import { endDrag, isDraggingLine, isDraggingTask, startLineDrag, startTaskDrag, takePlannerLine, takeTask } from "./dragPayload";
import { dayLabel, todayDate } from "./planDates";
import { UNREADABLE_DAY } from "./plannerMoves";
import {
  appendChecklistItem, insertLine, lineAt, moveLine, nextChecklistLine, parseChecklist, plannerTemplate, removeLine,
  setChecklistLine, swapLines,
} from "./plannerPage";
import type { EditOutcome } from "./plannerStore";
import { nextStepKey, type PlanStore } from "./planStore";
import type { PlanModeProps } from "./PlanView";

/**
 * The open next steps to drag onto the day; drawn apart from the day, so a change to the page
 * does not redraw it. From the keyboard a card is put on the day with Enter or Space.
 */
const TaskPool = memo(function TaskPool({ store, onAdd }: { store: PlanStore; onAdd: (item: NextStepItem) => void }) {
  const steps = store.steps.value;
  const pool = steps.state === "ready" ? steps.value.groups.flatMap((group) => group.items).filter((item) => !item.checked) : [];
  return (
    <aside class="w3-card pl3-pool" aria-label="Task pool">
      <div class="w3-cardhead">
        Task pool <span class="w3-tag">{pool.length}</span>
      </div>
      {steps.state !== "ready" ? (
        <SkeletonRows n={5} />
      ) : pool.length === 0 ? (
        <p class="w3-note">No open tasks to schedule.</p>
      ) : (
        <div class="pl3-pool__items">
          {pool.map((item) => (
            <div
              key={nextStepKey(item)}
              class="pl3-card"
              draggable
              role="button"
              tabIndex={0}
              aria-keyshortcuts="Enter"
              title="Drag onto the day, or press Enter"
              onDragStart={(e) => startTaskDrag(item, e)}
              onDragEnd={endDrag}
              onKeyDown={(e) => {
                if (e.key !== "Enter" && e.key !== " ") return;
                e.preventDefault();
                onAdd(item);
              }}
            >
              <span class="pl3-grip" aria-hidden="true">
                ⠿
              </span>
              <span class="pl3-card__text">{item.text}</span>
              {item.project && <span class="w3-tag">{humanizeKey(item.project)}</span>}
            </div>
          ))}
        </div>
      )}
    </aside>
  );
});

/** The row buttons in their order: move up, move down, delete. */
const RowButtonPlaces = { up: 1, down: 2, delete: 3 } as const;

function rowButton(line: number, which: keyof typeof RowButtonPlaces): HTMLElement | null {
  return document.querySelector<HTMLElement>(`.pl3-dayrow[data-line="${line}"] .w3-rowbtns > button:nth-child(${RowButtonPlaces[which]})`);
}

export function PlannerDayView({ store, toasts }: PlanModeProps) {
  const today = useMemo(() => todayDate(store.now()), [store]);
  const [date, setDate] = useState(today);
  const [draft, setDraft] = useState("");
  const [dayOver, setDayOver] = useState(false);
  const [slotOver, setSlotOver] = useState<number | null>(null);
  const page = store.planner.page(date);

  useEffect(() => {
    void page.load();
  }, [page]);

  const state = page.state.value;
  const text = state.state === "ready" ? state.value : "";
  const items = parseChecklist(text);
  const done = items.filter((item) => item.checked).length;
  const withBase = (change: (base: string) => string) => (current: string) => change(current.trim() === "" ? plannerTemplate(date) : current);

  function report(outcome: EditOutcome) {
    if (outcome === "failed") toasts.notify("Couldn't save — reverted", "error");
    else if (outcome === "unavailable") toasts.notify(UNREADABLE_DAY, "error");
  }

  async function change(edit: (text: string) => string): Promise<EditOutcome> {
    const outcome = await page.edit(edit, { revert: true });
    report(outcome);
    return outcome;
  }

  async function add(event: Event) {
    event.preventDefault();
    const typed = draft.trim();
    if (typed === "") return;
    setDraft("");
    const outcome = await change(withBase((base) => appendChecklistItem(base, typed)));
    if (outcome !== "saved" && outcome !== "unchanged") setDraft((current) => (current === "" ? typed : current));
  }

  // The item a keyboard action leaves the focus on, found once the page it changed is drawn: a
  // moved row's same button (so the item moves on with the next key press), a deleted row's
  // neighbour, the row an Undo put back.
  const latestText = useRef(text);
  latestText.current = text;
  const follow = useRef<{ before: string; target: (drawn: string) => HTMLElement | null } | null>(null);
  useLayoutEffect(() => {
    const wanted = follow.current;
    if (!wanted || wanted.before === text) return;
    follow.current = null;
    wanted.target(text)?.focus();
  });
  /**
   * Makes an edit with the focus to follow it; an edit that did not go through as asked leaves no
   * focus waiting for a later, unrelated change to pull away.
   */
  const changeFollowing = async (target: (drawn: string) => HTMLElement | null, edit: Parameters<typeof change>[0]) => {
    const wanted = { before: latestText.current, target };
    follow.current = wanted;
    const outcome = await change(edit);
    if (outcome !== "saved" && follow.current === wanted) follow.current = null;
    return outcome;
  };

  async function remove(line: number) {
    const raw = lineAt(text, line);
    const index = items.findIndex((item) => item.line === line);
    // The item that moved up into its place, else the new last one, else the field to add one.
    const neighbour = (drawn: string) => {
      const left = parseChecklist(drawn);
      const next = left[Math.min(index, left.length - 1)];
      return next ? rowButton(next.line, "delete") : document.querySelector<HTMLElement>(".pl3-compose input");
    };
    const outcome = await changeFollowing(neighbour, (current) => removeLine(current, line));
    // Undo puts the line back where it stood, in the page as it is by then, and the focus on it.
    if (outcome === "saved") {
      toasts.notifyUndo("Item deleted", () => {
        void changeFollowing(() => rowButton(line, "delete"), (current) => insertLine(current, line, raw));
      });
    }
  }

  async function move(line: number, direction: -1 | 1) {
    const other = nextChecklistLine(text, line, direction);
    if (other < 0) return;
    await changeFollowing(() => rowButton(other, direction < 0 ? "up" : "down"), (current) => swapLines(current, line, other));
  }

  function addTask(task: NextStepItem) {
    void change(withBase((base) => appendChecklistItem(base, task.text, task.source)));
  }
  const addTaskRef = useRef(addTask);
  addTaskRef.current = addTask;
  const addFromPool = useCallback((task: NextStepItem) => addTaskRef.current(task), []);

  function dropOnDay(event: DragEvent) {
    event.preventDefault();
    setDayOver(false);
    const task = takeTask();
    if (task) addTask(task);
  }

  function dropOnSlot(slot: number, event: DragEvent) {
    setSlotOver(null);
    if (!isDraggingLine()) return;
    event.preventDefault();
    event.stopPropagation();
    const dragged = takePlannerLine();
    if (!dragged || dragged.date !== date || dragged.line === slot) return;
    void change((current) => (lineAt(current, dragged.line) === dragged.raw ? moveLine(current, dragged.line, slot) : current));
  }

  let dayBody;
  if (state.state === "failed") dayBody = <ErrorState title="Couldn't load the planner." message={state.message} />;
  else if (state.state === "loading") dayBody = <SkeletonRows n={4} />;
  else if (items.length === 0) {
    dayBody = (
      <EmptyState small glyph="◫" title="Nothing planned">
        <p>Drag a task from the pool, or type one above.</p>
      </EmptyState>
    );
  } else {
    dayBody = (
      <div class="w3-card pl3-day__items">
        {items.map((item) => (
          <div
            key={`${item.line}:${item.text}`}
            data-line={item.line}
            class={["w3-row", "pl3-dayrow", item.checked ? "is-done" : "", slotOver === item.line ? "is-over" : ""].filter(Boolean).join(" ")}
            draggable
            onDragStart={(e) => startLineDrag({ date, line: item.line, raw: lineAt(text, item.line) }, e)}
            onDragEnd={endDrag}
            onDragOver={(e) => {
              if (!isDraggingLine()) return;
              e.preventDefault();
              if (slotOver !== item.line) setSlotOver(item.line);
            }}
            onDragLeave={() => setSlotOver(null)}
            onDrop={(e) => dropOnSlot(item.line, e)}
          >
            <button
              type="button"
              class={item.checked ? "w3-check is-on" : "w3-check"}
              aria-label={itemActionName(item.checked ? "Mark not done" : "Mark done", item.text)}
              onClick={() => void change((current) => setChecklistLine(current, item.line, !item.checked))}
            />
            <span class="pl3-dayrow__text">{item.text}</span>
            <span class="w3-rowbtns">
              <button type="button" class="w3-iconbtn" title="Move up" aria-label={itemActionName("Move up", item.text)} onClick={() => void move(item.line, -1)}>
                ↑
              </button>
              <button type="button" class="w3-iconbtn" title="Move down" aria-label={itemActionName("Move down", item.text)} onClick={() => void move(item.line, 1)}>
                ↓
              </button>
              <button type="button" class="w3-iconbtn w3-iconbtn--danger" title="Delete" aria-label={itemActionName("Delete", item.text)} onClick={() => void remove(item.line)}>
                ✕
              </button>
            </span>
          </div>
        ))}
      </div>
    );
  }

  return (
    <div class="pl3-planner">
      <TaskPool store={store} onAdd={addFromPool} />
      <section
        class={dayOver ? "pl3-day is-over" : "pl3-day"}
        aria-label="Day"
        onDragOver={(e) => {
          if (!isDraggingTask()) return;
          e.preventDefault();
          if (!dayOver) setDayOver(true);
        }}
        onDragLeave={(e) => {
          if (!(e.currentTarget as HTMLElement).contains(e.relatedTarget as Node | null)) setDayOver(false);
        }}
        onDrop={dropOnDay}
      >
        <div class="pl3-day__head">
          <h2 class="pl3-day__label">{dayLabel(date, store.now())}</h2>
          <input
            type="date"
            class="w3-input w3-date"
            aria-label="Day"
            value={date}
            onChange={(e) => setDate(e.currentTarget.value || today)}
          />
          <span class="w3-spacer" />
          <span class="pl3-gauge">
            <span class="w3-numeral w3-numeral--accent pl3-gauge__done">{done}</span> / {items.length}
          </span>
        </div>
        {items.length > 0 && <ProgressMeter done={done} total={items.length} label="Day done" />}
        <form class="pl3-compose" onSubmit={(e) => void add(e)}>
          <span aria-hidden="true">＋</span>
          <input class="w3-input" placeholder="Add a task for this day…" value={draft} onInput={(e) => setDraft(e.currentTarget.value)} />
          <button type="submit" class="w3-btn w3-btn--primary" disabled={draft.trim() === ""}>
            Add
          </button>
        </form>
        {dayBody}
      </section>
    </div>
  );
}
