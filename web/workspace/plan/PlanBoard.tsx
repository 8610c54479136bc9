/** Board mode: one column per project and "Done"; dropping a card on a column ticks or unticks it. */
import { useState } from "preact/hooks";
import type { NextStepItem } from "../../core/records";
import { humanizeKey, itemActionName } from "../../shell/kit/text";
import { EmptyState, ErrorState, SkeletonRows } from "../kit/pageKit";
import { endDrag, startTaskDrag, takeTask } from "./dragPayload";
import { boardColumns, boardDropChange, DONE_COLUMN, UNASSIGNED } from "./nextStepFilters";
import { nextStepKey } from "./planStore";
import { BoardColumnBody } from "./BoardColumnBody";
import type { PlanModeProps } from "./PlanView";

export function columnLabel(key: string): string {
  if (key === DONE_COLUMN) return "Done";
  return key === UNASSIGNED ? "Unassigned" : humanizeKey(key);
}

export function BoardCard({ item, onToggle }: { item: NextStepItem; onToggle: () => void }) {
  return (
    <div class={item.checked ? "pl3-card is-done" : "pl3-card"} draggable onDragStart={(e) => startTaskDrag(item, e)} onDragEnd={endDrag}>
      <button type="button" class={item.checked ? "w3-check w3-check--sm is-on" : "w3-check w3-check--sm"} aria-label={itemActionName(item.checked ? "Mark not done" : "Mark done", item.text)} onClick={onToggle} />
      <span class="pl3-card__text" title={item.text}>{item.text}</span>
    </div>
  );
}

export function PlanBoard({ store }: PlanModeProps) {
  const [over, setOver] = useState<string | null>(null);
  const steps = store.steps.value;
  if (steps.state === "failed") return <ErrorState title="Couldn't load tasks." message={steps.message} />;
  if (steps.state === "loading") return <SkeletonRows n={4} />;
  const items = steps.value.groups.flatMap((group) => group.items);
  if (items.length === 0) {
    return (
      <EmptyState glyph="▤" title="Nothing to board yet">
        <p>Add checklist items to your vault to populate the board.</p>
      </EmptyState>
    );
  }

  function drop(column: string, event: DragEvent) {
    event.preventDefault();
    setOver(null);
    const item = takeTask();
    if (!item) return;
    const change = boardDropChange(item, column);
    if (change !== null) void store.setChecked(item, change);
  }

  return (
    <div class="pl3-board">
      {boardColumns(items).map((column) => (
        <section
          key={column.key}
          class={["pl3-col", column.key === DONE_COLUMN ? "pl3-col--done" : "", over === column.key ? "is-over" : ""].filter(Boolean).join(" ")}
          aria-label={columnLabel(column.key)}
          onDragOver={(e) => {
            e.preventDefault();
            if (over !== column.key) setOver(column.key);
          }}
          onDragLeave={(e) => {
            if (!(e.currentTarget as HTMLElement).contains(e.relatedTarget as Node | null)) setOver(null);
          }}
          onDrop={(e) => drop(column.key, e)}
        >
          <header class="pl3-col__head">
            <span>{columnLabel(column.key)}</span>
            <span class="w3-tag">{column.items.length}</span>
          </header>
          <BoardColumnBody
            items={column.items}
            empty={column.key === DONE_COLUMN ? "Drag here to complete" : "—"}
            renderCard={(item) => <BoardCard key={nextStepKey(item)} item={item} onToggle={() => void store.setChecked(item, !item.checked)} />}
          />
        </section>
      ))}
    </div>
  );
}
