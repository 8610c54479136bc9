/**
 * Which header popover is open: at most one at a time. The Presence sidebar's
 * model picker ("model") follows the same rule, so it lives here, apart from
 * the shell, to avoid an import cycle.
 */
import { signal } from "@preact/signals";

export type PopoverName = "org" | "proj" | "new" | "theme" | "model";

/** Attribute on every popover wrapper (button and panel); presses inside it do not close popovers. */
export const PopoverMarker = "data-zu-pop";

export const openPopover = signal<PopoverName | "">("");

/** Opens the popover, closing any other, or closes it when it is already open. */
export function togglePopover(name: PopoverName): void {
  openPopover.value = openPopover.value === name ? "" : name;
}

export function closePopover(): void {
  openPopover.value = "";
}
