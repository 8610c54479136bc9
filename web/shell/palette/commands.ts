/**
 * The command palette's state: the registered commands, whether it is open, the
 * query, the selected row, the stack of entered levels, and the element that
 * gets the focus back when it closes. The overlay (CommandPalette) is a thin
 * view over these.
 */
import { computed, signal } from "@preact/signals";
import { rankCommands } from "./score";

export interface PaletteCommand {
  id: string;
  title: string;
  kind: "nav" | "action";
  group: string;
  run: () => unknown;
  aliases?: string[];
  hint?: string;
  children?: () => PaletteCommand[];
}

export const paletteCommands = signal<PaletteCommand[]>([]);
export const paletteOpen = signal(false);
export const paletteQuery = signal("");
export const paletteSelection = signal(0);
export const paletteLevels = signal<PaletteCommand[]>([]);

let returnFocusTo: Element | null = null;

/** Merges by id: a known id is replaced in place, new ids are appended in order. */
export function registerCommands(commands: readonly PaletteCommand[]): void {
  const merged = [...paletteCommands.value];
  for (const command of commands) {
    const at = merged.findIndex((c) => c.id === command.id);
    if (at >= 0) merged[at] = command;
    else merged.push(command);
  }
  paletteCommands.value = merged;
}

function levelChildren(level: PaletteCommand): PaletteCommand[] {
  try {
    return level.children?.() ?? [];
  } catch {
    return [];
  }
}

/** The rows shown: the current level's children (or every command), ranked against the query. */
export const shownCommands = computed(() => {
  const levels = paletteLevels.value;
  const base = levels.length > 0 ? levelChildren(levels[levels.length - 1]) : paletteCommands.value;
  return rankCommands(paletteQuery.value, base);
});

/** The selection kept inside the shown rows, so a shrinking list never points past its end. */
export const selectedIndex = computed(() => {
  const count = shownCommands.value.length;
  return count === 0 ? -1 : Math.min(Math.max(paletteSelection.value, 0), count - 1);
});

/** `opener` is the control that opened it (the search button), which gets the focus back; else the focused element. */
export function openPalette(opener?: Element | null): void {
  returnFocusTo = opener ?? (typeof document !== "undefined" ? document.activeElement : null);
  paletteQuery.value = "";
  paletteSelection.value = 0;
  paletteLevels.value = [];
  paletteOpen.value = true;
}

/** Closes and gives the focus back, but only to an element that is still in the page. */
export function closePalette(): void {
  paletteOpen.value = false;
  const target = returnFocusTo;
  returnFocusTo = null;
  if (target && target.isConnected && typeof (target as HTMLElement).focus === "function") {
    (target as HTMLElement).focus();
  }
}

export function togglePalette(): void {
  if (paletteOpen.value) closePalette();
  else openPalette();
}

export function setPaletteQuery(query: string): void {
  paletteQuery.value = query;
  paletteSelection.value = 0;
}

export function selectRow(index: number): void {
  paletteSelection.value = index;
}

export function moveSelection(step: 1 | -1): void {
  const count = shownCommands.value.length;
  if (count === 0) return;
  paletteSelection.value = Math.min(Math.max(selectedIndex.value + step, 0), count - 1);
}

/** Enters a level, or closes the palette and runs the command; its failure is swallowed. */
export function chooseCommand(command: PaletteCommand): void {
  if (command.children) {
    paletteLevels.value = [...paletteLevels.value, command];
    paletteQuery.value = "";
    paletteSelection.value = 0;
    return;
  }
  closePalette();
  try {
    const result = command.run();
    if (result instanceof Promise) result.catch(() => {});
  } catch {
    // A failing command is not reported.
  }
}

export function chooseSelected(): void {
  const command = shownCommands.value[selectedIndex.value];
  if (command) chooseCommand(command);
}

export interface PaletteKey {
  key: string;
  ctrlKey: boolean;
  preventDefault(): void;
}

/** Keys in the palette input; returns whether the key was handled. */
export function handlePaletteKey(event: PaletteKey): boolean {
  const { key, ctrlKey } = event;
  if (key === "ArrowDown" || (ctrlKey && key.toLowerCase() === "n")) moveSelection(1);
  else if (key === "ArrowUp" || (ctrlKey && key.toLowerCase() === "p")) moveSelection(-1);
  else if (key === "Enter") chooseSelected();
  else if (key === "Escape") closePalette();
  else if (key === "Backspace" && paletteQuery.value === "" && paletteLevels.value.length > 0) {
    paletteLevels.value = paletteLevels.value.slice(0, -1);
    paletteSelection.value = 0;
  } else return false;
  event.preventDefault();
  return true;
}
