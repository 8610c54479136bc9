import { useRef } from "preact/hooks";
import { ShellIcon } from "../../shell/icons";
import { moveFocusByArrow, useFocusOnOpen, useFocusReturn } from "../../shell/keyboardFocus";
import { PopoverMarker, closePopover, openPopover, togglePopover } from "../../shell/popover";
import { currentModel, selectModel, selectedModelId, type ModelEntry } from "../models";

/** The sidebar's model picker, one of the shell's popovers. */
export function ModelPicker({ models }: { models: ModelEntry[] }) {
  const open = openPopover.value === "model" && models.length > 0;
  const chosen = currentModel(models, selectedModelId.value);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const wrapRef = useRef<HTMLDivElement>(null);
  // Closing (Escape, a choice, a press elsewhere) gives the focus back to the button when it was inside.
  useFocusReturn(open, buttonRef, wrapRef);

  return (
    <div class="pres-model" ref={wrapRef} {...{ [PopoverMarker]: "" }} data-popover="model">
      <button
        ref={buttonRef}
        type="button"
        class="pres-model__btn"
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => {
          if (models.length > 0) togglePopover("model");
        }}
      >
        <span class="pres-model__tile">
          <ShellIcon name="cpu" size={14} />
        </span>
        <span class="pres-model__text">
          <span class="pres-model__name">{chosen?.name ?? "Default model"}</span>
          <span class="pres-caption pres-model__sub">
            {"LLM registry"}
            {chosen?.context ? ` · ${chosen.context}` : ""}
          </span>
        </span>
        <span class="pres-model__chev">
          <ShellIcon name="chevron" size={14} />
        </span>
      </button>
      {open && <ModelList models={models} chosenId={chosen?.id ?? ""} />}
    </div>
  );
}

/** The open picker: the focus moves to the chosen model, Up/Down/Home/End move, Enter chooses. */
function ModelList({ models, chosenId }: { models: ModelEntry[]; chosenId: string }) {
  const list = useRef<HTMLDivElement>(null);
  useFocusOnOpen(list, '[aria-selected="true"]');
  return (
    <div
      ref={list}
      class="pres-model__pop"
      role="listbox"
      aria-label="Model registry"
      data-popover-panel="model"
      onKeyDown={(e) => list.current && moveFocusByArrow(e, list.current, "[role=option]")}
    >
      <div class="pres-caption pres-model__head">Model registry</div>
      {models.map((m) => (
        <button
          key={m.id}
          type="button"
          role="option"
          aria-selected={m.id === chosenId}
          tabIndex={m.id === chosenId ? 0 : -1}
          class={"pres-model__row" + (m.id === chosenId ? " is-current" : "")}
          onClick={() => {
            selectModel(m.id);
            closePopover();
          }}
        >
          <span class="pres-model__row-name">{m.name}</span>
          <span class="pres-model__row-sub">{m.provider || m.note || ""}</span>
        </button>
      ))}
    </div>
  );
}
