/** The dialog that adds or edits a column: its name, its type and, for a choice, its options. */
import { useRef, useState } from "preact/hooks";
import { Icon } from "../../shell/icons";
import { choiceByArrow, useModalFocus } from "../../shell/keyboardFocus";
import { columnFromDialog } from "./listEdits";
import { ColumnTypeLabels, ColumnTypes, type ColumnType, type ListColumn } from "./listFile";

export interface ColumnDialogProps {
  column: ListColumn | null;
  canDelete: boolean;
  onSave: (column: ListColumn) => void;
  onDelete: () => void;
  onClose: () => void;
}

export function ColumnDialog({ column, canDelete, onSave, onDelete, onClose }: ColumnDialogProps) {
  const [name, setName] = useState(column?.name ?? "");
  const [type, setType] = useState<ColumnType>(column?.type ?? "text");
  const [options, setOptions] = useState((column?.options ?? []).join(", "));
  const nameRef = useRef<HTMLInputElement>(null);
  const dialogRef = useRef<HTMLFormElement>(null);
  useModalFocus(dialogRef, onClose, nameRef);
  const title = column ? "Edit column" : "New column";
  const save = (e: Event) => {
    e.preventDefault();
    onSave(columnFromDialog({ name, type, options }));
  };
  return (
    <div class="w3-backdrop" onClick={onClose}>
      <form ref={dialogRef} class="w3-dialog ls3-dialog" role="dialog" aria-modal="true" aria-label={title} onClick={(e) => e.stopPropagation()} onSubmit={save}>
        <h2>{title}</h2>
        <label>
          Name
          <input ref={nameRef} class="w3-input" placeholder="Column name" value={name} onInput={(e) => setName(e.currentTarget.value)} />
        </label>
        <div class="ls3-dialog-label">Type</div>
        <div
          class="w3-chips"
          role="radiogroup"
          aria-label="Type"
          onKeyDown={(e) => {
            // Arrows, Home and End move along the types and check the one they reach.
            const reached = choiceByArrow(e, "[role=radio]", ColumnTypes, { orientation: "both" });
            if (reached) setType(reached);
          }}
        >
          {ColumnTypes.map((t) => (
            <button
              key={t}
              type="button"
              role="radio"
              data-choice={t}
              aria-checked={t === type}
              tabIndex={t === type ? 0 : -1}
              class={t === type ? "w3-chip is-on" : "w3-chip"}
              onClick={() => setType(t)}
            >
              {ColumnTypeLabels[t]}
            </button>
          ))}
        </div>
        {type === "select" && (
          <label>
            Options (comma-separated)
            <input class="w3-input" placeholder="e.g. Open, In progress, Done" value={options} onInput={(e) => setOptions(e.currentTarget.value)} />
          </label>
        )}
        <div class="w3-dialog-actions">
          <button type="submit" class="w3-btn w3-btn--primary">
            {column ? "Save" : "Add column"}
          </button>
          {column && canDelete && (
            <button type="button" class="w3-btn w3-btn--danger" onClick={onDelete}>
              <Icon name="trash" size={14} glow={false} /> Delete
            </button>
          )}
          <span class="w3-spacer" />
          <button type="button" class="w3-btn w3-btn--ghost" onClick={onClose}>
            Cancel
          </button>
        </div>
      </form>
    </div>
  );
}
