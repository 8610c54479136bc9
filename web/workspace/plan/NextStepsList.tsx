/**
 * List mode: next steps by source with filters, keyboard use and the item drawer. Only the
 * groups and rows near the visible part of the page are drawn (every head and row has one
 * height), plus the row holding the focus; the keyboard cursor scrolls its row into view.
 */
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import type { NextStepItem } from "../../core/records";
import { openDocument } from "../../assistant/openDocument";
import { isPressedByKey, isTypingTarget } from "../../shell/kit/keys";
import { useScrollWindow, visibleStretch } from "../../shell/VirtualRows";
import { humanizeKey, itemActionName } from "../../shell/kit/text";
import { DetailDrawer, EmptyState, ErrorState, ProgressMeter, SkeletonRows } from "../kit/pageKit";
import { projectsOf, visibleGroups, type StepFilter } from "./nextStepFilters";
import { itemLocation, nextStepNote } from "./planNotes";
import { nextStepKey, type PlanStore } from "./planStore";
import type { PlanModeProps } from "./PlanView";
import { locateRow, scrollToShowRow, STEP_HEAD_HEIGHT, STEP_ROW_HEIGHT, stepListLayout, visibleSlices } from "./stepListLayout";

/** Rows drawn beyond the visible part, above and below, in pixels. */
const OVERSCAN_PX = 10 * STEP_ROW_HEIGHT;

function stepMeta(item: NextStepItem): string {
  return itemLocation(item) + (item.project ? ` · ${humanizeKey(item.project)}` : "");
}

export function NextStepDrawer({ item, store, onClose }: { item: NextStepItem; store: PlanStore; onClose: () => void }) {
  const act = (run: () => void) => () => {
    onClose();
    run();
  };
  return (
    <DetailDrawer
      title={item.text}
      meta={stepMeta(item)}
      fields={[]}
      onClose={onClose}
      actions={[
        { label: item.checked ? "Mark not done" : "Mark done", primary: true, run: act(() => void store.setChecked(item, !item.checked)) },
        { label: "Open source file", run: act(() => openDocument(item.source, { search: item.text.slice(0, 40) })) },
        { label: "Create linked note", run: act(() => void store.createLinkedNote(nextStepNote(item))) },
        { label: "Add to today", run: act(() => void store.addToToday(item.text, item.source)) },
      ]}
    />
  );
}

export function NextStepsList({ store }: PlanModeProps) {
  const [filter, setFilter] = useState<StepFilter>({ search: "", scope: "all", hideDone: false });
  const [cursor, setCursor] = useState(0);
  const [drawerKey, setDrawerKey] = useState<string | null>(null);
  const [draft, setDraft] = useState("");
  const newTaskRef = useRef<HTMLInputElement>(null);

  const [focusKey, setFocusKey] = useState<string | null>(null);
  const groupsRef = useRef<HTMLDivElement>(null);
  const view = useScrollWindow(groupsRef);

  const steps = store.steps.value;
  const groups = steps.state === "ready" ? steps.value.groups : [];
  const shown = useMemo(() => visibleGroups(groups, filter), [groups, filter]);
  const flat = useMemo(() => shown.flatMap((entry) => entry.visible), [shown]);
  const layout = useMemo(() => stepListLayout(shown.map((entry) => entry.visible.length)), [shown]);
  const projects = useMemo(() => projectsOf(groups.flatMap((group) => group.items)), [groups]);
  const active = Math.min(cursor, Math.max(flat.length - 1, 0));
  const drawerItem = drawerKey === null ? undefined : groups.flatMap((g) => g.items).find((item) => nextStepKey(item) === drawerKey);
  const focusIndex = focusKey === null ? -1 : flat.findIndex((item) => nextStepKey(item) === focusKey);

  /** Scrolls the page the least that shows row `index` under its group's sticky head. */
  function reveal(index: number) {
    const at = locateRow(layout, index);
    const list = groupsRef.current;
    const scroller = view.scroller();
    if (!at || !list || !scroller) return;
    const listTop = scroller.scrollTop - visibleStretch(list, scroller).top;
    const top = listTop + layout.boxes[at.group]!.rowsTop + at.row * STEP_ROW_HEIGHT;
    const next = scrollToShowRow(top, scroller.scrollTop, scroller.clientHeight, STEP_HEAD_HEIGHT);
    if (next !== scroller.scrollTop) scroller.scrollTop = next;
  }

  function moveCursor(index: number) {
    setCursor(index);
    reveal(index);
  }

  useEffect(() => {
    if (cursor > active) setCursor(active);
  }, [cursor, active]);

  async function addTask() {
    const text = draft.trim();
    if (text === "") return;
    setDraft("");
    const added = await store.addToToday(text);
    // The typed text comes back when it could not be added, unless something new was typed meanwhile.
    if (!added) setDraft((current) => (current === "" ? text : current));
  }

  function onKeyDown(event: KeyboardEvent) {
    if (isTypingTarget(event.target as Element | null) || isPressedByKey(event.target, event.key)) return;
    const item = flat[active];
    if (event.key === "j" || event.key === "ArrowDown") moveCursor(Math.min(active + 1, Math.max(flat.length - 1, 0)));
    else if (event.key === "k" || event.key === "ArrowUp") moveCursor(Math.max(active - 1, 0));
    else if (event.key === " " && item) void store.setChecked(item, !item.checked);
    else if (event.key === "n") newTaskRef.current?.focus();
    else if (event.key === "Enter" && item) setDrawerKey(nextStepKey(item));
    else return;
    event.preventDefault();
  }

  const chip = (scope: string, label: string) => (
    <button key={scope} type="button" class={filter.scope === scope ? "w3-chip is-on" : "w3-chip"} onClick={() => setFilter({ ...filter, scope })}>
      {label}
    </button>
  );

  let body;
  if (steps.state === "failed") body = <ErrorState title="Couldn't load next steps." message={steps.message} />;
  else if (steps.state === "loading") body = <SkeletonRows n={6} />;
  else if (groups.length === 0) {
    body = (
      <EmptyState glyph="✓" title="No next steps yet">
        <p>Checklist items in your vault appear here.</p>
        <button type="button" class="w3-btn w3-btn--primary" onClick={() => openDocument("notes/")}>
          Open your vault
        </button>
      </EmptyState>
    );
  } else {
    const slices = visibleSlices(layout, view.top, view.bottom, OVERSCAN_PX, focusIndex < 0 ? null : focusIndex);
    body = (
      <>
        <div ref={groupsRef} class="pl3-groups" style={{ height: `${layout.height}px` }}>
          {slices.map(({ group: at, rows }) => {
            const { group, visible } = shown[at]!;
            const box = layout.boxes[at]!;
            return (
              <section key={group.label} class="pl3-group" style={{ top: `${box.top}px`, height: `${box.height}px` }}>
                <header class="pl3-group__head">
                  <span class="pl3-group__label">{group.label}</span>
                  <ProgressMeter done={group.items.filter((i) => i.checked).length} total={group.items.length} label={`${group.label} done`} />
                </header>
                <div class="w3-card pl3-group__rows">
                  {rows.map((row) => {
                    const item = visible[row]!;
                    const at = box.start + row;
                    const key = nextStepKey(item);
                    return (
                      <div
                        key={key}
                        data-key={key}
                        class={["w3-row", "pl3-step", item.checked ? "is-done" : "", at === active ? "is-sel" : "", row === box.count - 1 ? "is-last" : ""]
                          .filter(Boolean)
                          .join(" ")}
                        style={{ top: `${row * STEP_ROW_HEIGHT}px` }}
                        onPointerDown={() => setCursor(at)}
                      >
                        <button
                          type="button"
                          class={item.checked ? "w3-check is-on" : "w3-check"}
                          aria-label={itemActionName(item.checked ? "Mark not done" : "Mark done", item.text)}
                          onClick={() => void store.setChecked(item, !item.checked)}
                        />
                        <button type="button" class="pl3-step__text" title={item.text} onClick={() => setDrawerKey(key)}>
                          {item.text}
                        </button>
                        {item.project && <span class="w3-tag">{humanizeKey(item.project)}</span>}
                      </div>
                    );
                  })}
                </div>
              </section>
            );
          })}
        </div>
        {shown.length === 0 && <EmptyState small title="Nothing matches these filters." />}
        {steps.value.truncated && <p class="w3-note">Showing the first batch — refine in your vault to see more.</p>}
      </>
    );
  }

  /** The row holding the focus stays drawn while it is scrolled away. */
  function onFocusIn(event: FocusEvent) {
    const row = (event.target as Element | null)?.closest?.(".pl3-step");
    setFocusKey(row?.getAttribute("data-key") ?? null);
  }
  function onFocusOut(event: FocusEvent) {
    const next = event.relatedTarget as Node | null;
    if (!next || !(event.currentTarget as HTMLElement).contains(next)) setFocusKey(null);
  }

  return (
    <div class="pl3-list" tabIndex={0} onKeyDown={onKeyDown} onFocusIn={onFocusIn} onFocusOut={onFocusOut}>
      <div class="w3-toolbar">
        <input
          ref={newTaskRef}
          class="w3-input pl3-newtask"
          placeholder="New task — press Enter (n to focus)"
          value={draft}
          onInput={(e) => setDraft(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              void addTask();
            }
          }}
        />
        <label class="w3-search">
          <span aria-hidden="true">⌕</span>
          <input placeholder="Search…" aria-label="Search next steps" value={filter.search} onInput={(e) => setFilter({ ...filter, search: e.currentTarget.value })} />
        </label>
        <button
          type="button"
          role="switch"
          aria-checked={filter.hideDone}
          class={filter.hideDone ? "w3-chip is-on" : "w3-chip"}
          onClick={() => setFilter({ ...filter, hideDone: !filter.hideDone })}
        >
          Hide done
        </button>
      </div>
      <div class="w3-chiprow">
        {chip("all", "All")}
        {chip("you", "You")}
        {projects.map((project) => chip(`project:${project}`, humanizeKey(project)))}
      </div>
      {body}
      {drawerItem && <NextStepDrawer item={drawerItem} store={store} onClose={() => setDrawerKey(null)} />}
    </div>
  );
}
