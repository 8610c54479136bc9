import { useRef } from "preact/hooks";
import { moveFocusByArrow, useFocusOnOpen } from "../shell/keyboardFocus";
import { modelCapabilities, providerLabel, type ModelEntry } from "./models";

export function CapabilityChips({ model }: { model: ModelEntry }) {
  const caps = modelCapabilities(model);
  return (
    <span class="ask-chips">
      {caps.tools ? (
        <span class="ask-chip ask-chip--ok" title="Supports agentic vault tools">Tools ✓</span>
      ) : (
        <span class="ask-chip ask-chip--off" title="Chat-only — no vault tools">Tools ✕</span>
      )}
      {caps.vision && <span class="ask-chip" title="Accepts images">Vision ✓</span>}
      {caps.ctx !== "" && <span class="ask-chip" title="Context window">{caps.ctx}</span>}
      {caps.onDevice && <span class="ask-chip" title="Runs on your device">On-device</span>}
    </span>
  );
}

/** The model list box: opening focuses the chosen model, arrow keys move, Enter or Space chooses. */
export function ModelMenu({ models, chosenId, onChoose }: { models: ModelEntry[]; chosenId: string; onChoose: (id: string) => void }) {
  const menu = useRef<HTMLDivElement>(null);
  useFocusOnOpen(menu, '[aria-selected="true"]');
  const anyChosen = models.some((m) => m.id === chosenId);
  return (
    <div
      ref={menu}
      class="ask-model-menu"
      role="listbox"
      aria-label="Models"
      onKeyDown={(e) => menu.current && moveFocusByArrow(e, menu.current, "[role=option]")}
    >
      {models.map((m, i) => {
        const active = m.id === chosenId;
        return (
          <div
            key={m.id}
            role="option"
            tabIndex={active || (!anyChosen && i === 0) ? 0 : -1}
            aria-selected={active}
            class={"ask-model-menu__option" + (active ? " is-active" : "")}
            onClick={() => onChoose(m.id)}
            onKeyDown={(e) => {
              if (e.key === "Enter" || e.key === " ") {
                e.preventDefault();
                onChoose(m.id);
              }
            }}
          >
            <span class="ask-model-menu__name">{m.name}</span>
            <span class="ask-model-menu__provider">{providerLabel(m)}</span>
            <CapabilityChips model={m} />
          </div>
        );
      })}
    </div>
  );
}
