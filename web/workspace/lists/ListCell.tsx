/**
 * One editable cell of the grid. Text-like cells keep a draft while typed and commit when
 * they lose focus or the keyboard moves on; number and amount cells store the plain number;
 * an invalid entry is stored as typed with its message under the field. While typed text is
 * not committed the cell hands its commit to the editor (`holdDraft`), which runs it when the
 * list or the page is left without the cell losing the focus. A date cell is drawn
 * as a button showing the date until it takes the focus, and is the date field only then: a
 * page of date fields costs far more to lay out than their text.
 */
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { Icon } from "../../shell/icons";
import { keyName } from "../../shell/keyboardFocus";
import { cellLinkHref, dateFieldCommits, dateFieldValue, formatDateField, isNumericType, normalizeNumberText, validateCell } from "./listCells";
import type { ListColumn } from "./listFile";

export type CellMove = "up" | "down" | "left" | "right";

export interface ListCellProps {
  column: ListColumn;
  value: string;
  active: boolean;
  /** `data-cell` of the field, "<shown row>:<column>", for moving the focus. */
  address: string;
  onCommit: (text: string) => void;
  onMove: (move: CellMove) => void;
  onFocus: () => void;
  /** Holds the commit of typed text until it is committed; returns the release. */
  holdDraft?: (commit: () => void) => () => void;
  /** Escape leaves the cell: the grid takes the focus, from where Tab goes on past it. */
  onLeave?: () => void;
}

export function CellError({ message }: { message: string }) {
  return (
    <div class="ls3-cell-error" role="alert">
      <Icon name="alert" size={11} glow={false} /> {message}
    </div>
  );
}

/** The name a column shows and is read by: its own, or "Column" when it has none. */
export function columnTitle(column: ListColumn): string {
  return column.name || "Column";
}

/**
 * The field's accessible name: its column and its shown row, e.g. "Cost, row 3", followed by
 * the text a cell shows in place of a field ("Due, row 1: 4 Mar 2026"), so what is read is what is seen.
 */
export function cellLabel(column: ListColumn, address: string, shown = ""): string {
  const name = `${columnTitle(column)}, row ${Number(address.split(":")[0]) + 1}`;
  return shown === "" ? name : `${name}: ${shown}`;
}

/** The accessible name of a column's edit button, which tells the columns apart: "Edit column Status". */
export function editColumnLabel(column: ListColumn): string {
  return `Edit column ${columnTitle(column)}`;
}

function cellClass(column: ListColumn, active: boolean, failing = false): string {
  return [
    "ls3-cell",
    `ls3-cell--${column.type}`,
    active ? "is-active" : "",
    failing ? "has-error" : "",
    isNumericType(column.type) ? "is-num" : "",
    column.type === "checkbox" ? "ls3-cell--check" : "",
  ]
    .filter(Boolean)
    .join(" ");
}

export function CheckboxCell({ column, value, active, address, onCommit, onMove, onFocus, onLeave }: ListCellProps) {
  const on = value === "true";
  const toggle = () => onCommit(on ? "false" : "true");
  const onKeyDown = (e: KeyboardEvent) => {
    const moves: Record<string, CellMove> = { ArrowDown: "down", ArrowUp: "up", ArrowLeft: "left", ArrowRight: "right" };
    if (e.key === " ") toggle();
    else if (e.key === "Enter") {
      toggle();
      onMove("down");
    } else if (keyName(e) === "Tab") onMove(e.shiftKey ? "left" : "right");
    else if (moves[e.key]) onMove(moves[e.key]!);
    else if (e.key === "Escape" && onLeave) onLeave();
    else return;
    e.preventDefault();
  };
  return (
    <td class={cellClass({ name: "", type: "checkbox" }, active)}>
      <button
        type="button"
        class={on ? "ls3-check is-on" : "ls3-check"}
        role="checkbox"
        aria-checked={on}
        aria-label={cellLabel(column, address)}
        data-cell={address}
        onClick={toggle}
        onKeyDown={onKeyDown}
        onFocus={onFocus}
      >
        {on && <Icon name="check" size={12} glow={false} strokeWidth={2.5} />}
      </button>
    </td>
  );
}

export function ListCell(props: ListCellProps) {
  const { column, value, active, address, onCommit, onMove, onFocus } = props;
  const [draft, setDraft] = useState(value);
  const [message, setMessage] = useState<string | null>(null);
  const skipBlur = useRef(false);
  // A date field shows "" for a stored text that is not a date; only a change of the field replaces it.
  const dateEdited = useRef(false);
  // Typed text not yet committed; a row scrolled out of the page unmounts without a blur, so it commits then.
  const typed = useRef<string | null>(null);
  // A date cell is the date field while it has the focus; the button before it hands the focus on.
  const [editingDate, setEditingDate] = useState(false);
  const dateField = useRef<HTMLInputElement>(null);
  useLayoutEffect(() => {
    if (editingDate) dateField.current?.focus();
  }, [editingDate]);
  const latest = useRef({ column, value, onCommit, holdDraft: props.holdDraft });
  latest.current = { column, value, onCommit, holdDraft: props.holdDraft };
  const letGo = useRef<(() => void) | null>(null);
  const typedSettled = () => {
    typed.current = null;
    letGo.current?.();
    letGo.current = null;
  };
  // Commits the typed text as leaving the cell would; reads only refs, so any render's copy serves.
  const commitTyped = () => {
    const text = typed.current;
    typedSettled();
    if (text === null) return;
    const { column: col, value: stored, onCommit: commitLater } = latest.current;
    const normalized = isNumericType(col.type) ? normalizeNumberText(text) : text;
    if (normalized !== stored) commitLater(normalized);
  };
  const typedInto = (text: string) => {
    typed.current = text;
    if (!letGo.current) letGo.current = latest.current.holdDraft?.(commitTyped) ?? null;
  };
  useEffect(() => setDraft(value), [value]);
  useEffect(() => commitTyped, []);

  if (column.type === "checkbox") return <CheckboxCell {...props} />;

  const commit = (entered: string) => {
    if (!dateFieldCommits(column.type, dateEdited.current)) return;
    typedSettled();
    const text = isNumericType(column.type) ? normalizeNumberText(entered) : entered;
    setDraft(text);
    setMessage(validateCell(column, text));
    if (text !== value) onCommit(text);
  };

  const onKeyDown = (e: KeyboardEvent) => {
    const field = e.currentTarget as HTMLInputElement | HTMLSelectElement;
    const isInput = field instanceof HTMLInputElement;
    const caret = isInput && column.type !== "date" ? field.selectionStart : null;
    const end = isInput && column.type !== "date" ? field.selectionEnd : null;
    const commitAndMove = (move: CellMove) => {
      e.preventDefault();
      if (column.type !== "select") commit(field.value);
      onMove(move);
    };
    switch (keyName(e)) {
      case "Enter":
        return commitAndMove("down");
      case "Tab":
        return commitAndMove(e.shiftKey ? "left" : "right");
      case "ArrowDown":
        if (column.type === "select") return;
        return commitAndMove("down");
      case "ArrowUp":
        if (column.type === "select") return;
        return commitAndMove("up");
      case "ArrowLeft":
        if (column.type === "select" || (caret === 0 && end === 0)) return commitAndMove("left");
        return;
      case "ArrowRight":
        if (column.type === "select" || (caret !== null && caret === field.value.length && end === caret)) return commitAndMove("right");
        return;
      case "Escape":
        e.preventDefault();
        setDraft(value);
        setMessage(null);
        typedSettled();
        skipBlur.current = true;
        if (props.onLeave) props.onLeave();
        else field.blur();
        return;
    }
  };

  const onBlur = (e: FocusEvent) => {
    // The window losing the focus leaves the field the active element: it stays the field.
    if (column.type === "date" && document.activeElement !== e.currentTarget) setEditingDate(false);
    if (skipBlur.current) {
      skipBlur.current = false;
      return;
    }
    if (column.type !== "select") commit((e.currentTarget as HTMLInputElement).value);
  };

  let field;
  if (column.type === "select") {
    const options = column.options ?? [];
    field = (
      <select
        class="ls3-field"
        aria-label={cellLabel(column, address)}
        data-cell={address}
        value={value}
        onChange={(e) => onCommit(e.currentTarget.value)}
        onKeyDown={onKeyDown}
        onFocus={onFocus}
        onBlur={onBlur}
      >
        <option value="">—</option>
        {options.map((option) => (
          <option key={option} value={option}>
            {option}
          </option>
        ))}
        {value !== "" && !options.includes(value) && <option value={value}>{value}</option>}
      </select>
    );
  } else if (column.type === "date" && !editingDate) {
    const startDateEdit = () => {
      onFocus();
      setEditingDate(true);
    };
    const shown = formatDateField(dateFieldValue(draft));
    field = (
      <button
        type="button"
        class="ls3-field ls3-datebtn"
        aria-label={cellLabel(column, address, shown)}
        data-cell={address}
        onFocus={startDateEdit}
        // An engine that does not focus a pressed button still opens the field.
        onClick={startDateEdit}
      >
        {shown}
      </button>
    );
  } else if (column.type === "date") {
    field = (
      <input
        ref={dateField}
        class="ls3-field"
        aria-label={cellLabel(column, address)}
        type="date"
        data-cell={address}
        value={draft}
        data-empty={draft === "" ? "" : undefined}
        onChange={(e) => {
          dateEdited.current = true;
          commit(e.currentTarget.value);
        }}
        onKeyDown={onKeyDown}
        onFocus={onFocus}
        onBlur={onBlur}
      />
    );
  } else {
    const numeric = isNumericType(column.type);
    field = (
      <input
        class="ls3-field"
        aria-label={cellLabel(column, address)}
        type="text"
        data-cell={address}
        value={draft}
        inputMode={numeric ? "decimal" : column.type === "url" ? "url" : undefined}
        placeholder={column.type === "money" ? "0.00" : column.type === "url" ? "https://…" : undefined}
        onInput={(e) => {
          typedInto(e.currentTarget.value);
          setDraft(e.currentTarget.value);
          setMessage(null);
        }}
        onKeyDown={onKeyDown}
        onFocus={onFocus}
        onBlur={onBlur}
      />
    );
  }
  const href = column.type === "url" ? cellLinkHref(value) : null;
  return (
    <td class={cellClass(column, active, message !== null)}>
      <div class="ls3-cellbox">
        {field}
        {href && (
          <a class="ls3-cell-link" href={href} target="_blank" rel="noopener noreferrer" title={href} aria-label="Open link" tabIndex={-1}>
            ↗
          </a>
        )}
      </div>
      {message && <CellError message={message} />}
    </td>
  );
}
