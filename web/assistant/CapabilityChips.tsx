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

export function ModelMenu({ models, chosenId, onChoose }: { models: ModelEntry[]; chosenId: string; onChoose: (id: string) => void }) {
  return (
    <div class="ask-model-menu" role="listbox" aria-label="Models">
      {models.map((m) => {
        const active = m.id === chosenId;
        return (
          <div
            key={m.id}
            role="option"
            tabIndex={0}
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
