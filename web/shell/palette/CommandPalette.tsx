/**
 * The command palette overlay: a filter input over the ranked commands. All state
 * lives in ./commands; this component only draws it and forwards input.
 */
import "../../styles/cmdk.css";
import { useEffect, useLayoutEffect, useRef } from "preact/hooks";
import { keepTabInside } from "../keyboardFocus";
import {
  chooseCommand,
  closePalette,
  handlePaletteKey,
  paletteLevels,
  paletteOpen,
  paletteQuery,
  selectRow,
  selectedIndex,
  setPaletteQuery,
  shownCommands,
} from "./commands";

export function CommandPalette() {
  const inputRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLUListElement>(null);
  const open = paletteOpen.value;
  const rows = shownCommands.value;
  const selected = selectedIndex.value;
  const levels = paletteLevels.value;

  // The input keeps the focus for as long as the palette is open; taken before the
  // next paint so the first typed key already lands in it.
  useLayoutEffect(() => {
    const input = inputRef.current;
    if (open && input && document.activeElement !== input) input.focus();
  });

  useEffect(() => {
    const row = listRef.current?.children[selected] as HTMLElement | undefined;
    row?.scrollIntoView?.({ block: "nearest" });
  }, [selected, rows]);

  if (!open) return null;

  return (
    <div
      class="cmdk-backdrop"
      role="dialog"
      aria-modal="true"
      aria-label="Command palette"
      onClick={(event) => {
        if (event.target === event.currentTarget) closePalette();
      }}
      onKeyDown={(event) => keepTabInside(event, event.currentTarget)}
    >
      <div class="cmdk">
        <div class="cmdk-input-row">
          {levels.length > 0 && <span class="cmdk-crumb">{levels.map((l) => l.title).join(" › ")}</span>}
          <input
            ref={inputRef}
            class="cmdk-input"
            role="combobox"
            aria-label={levels.length > 0 ? `Filter ${levels[levels.length - 1]!.title}` : "Command or search"}
            aria-expanded="true"
            aria-haspopup="listbox"
            value={paletteQuery.value}
            placeholder={levels.length > 0 ? "Filter…" : "Type a command or search…"}
            aria-autocomplete="list"
            aria-controls="cmdk-listbox"
            aria-activedescendant={selected >= 0 ? `cmdk-item-${selected}` : undefined}
            spellcheck={false}
            autocomplete="off"
            onInput={(event) => setPaletteQuery((event.currentTarget as HTMLInputElement).value)}
            onKeyDown={(event) => handlePaletteKey(event)}
          />
          <span class="cmdk-esc">esc</span>
        </div>
        <ul ref={listRef} class="cmdk-list" id="cmdk-listbox" role="listbox" aria-label="Commands">
          {rows.length === 0 ? (
            <li class="cmdk-empty">No matching commands</li>
          ) : (
            rows.map((command, index) => (
              <li
                key={command.id}
                id={`cmdk-item-${index}`}
                class={index === selected ? "cmdk-item is-active" : "cmdk-item"}
                role="option"
                aria-selected={index === selected}
                onMouseMove={() => {
                  if (index !== selected) selectRow(index);
                }}
                onClick={() => chooseCommand(command)}
              >
                <span class="cmdk-item-group">{command.group}</span>
                <span class="cmdk-item-title">{command.title}</span>
                {command.children && <span class="cmdk-item-more">›</span>}
                {command.hint && <span class="cmdk-item-hint">{command.hint}</span>}
              </li>
            ))
          )}
        </ul>
      </div>
    </div>
  );
}
