/**
 * Pieces of the scrolling workspace pages (Plan, Memory, Reports): the progress meter,
 * skeleton rows, the empty state and the detail drawer at the right.
 */
import type { ComponentChildren } from "preact";
import { useRef } from "preact/hooks";
import { useModalFocus } from "../../shell/keyboardFocus";

/** Rounded percentage of done over total; 0 when there is nothing. */
export function progressPercent(done: number, total: number): number {
  return total > 0 ? Math.round((done / total) * 100) : 0;
}

/** `label` names the meter for assistive technology (what it measures). */
export function ProgressMeter({ done, total, label }: { done: number; total: number; label: string }) {
  const pct = progressPercent(done, total);
  const left = total - done;
  return (
    <div class="w3-meter" role="progressbar" aria-label={label} aria-valuenow={pct} aria-valuemin={0} aria-valuemax={100}>
      <div class="w3-meter__track">
        <div class="w3-meter__fill" style={{ width: `${pct}%` }} />
      </div>
      <div class="w3-meter__caption">
        <b>{pct}%</b> · {left <= 0 ? "all clear" : `${left} left`}
      </div>
    </div>
  );
}

export function SkeletonRows({ n = 6 }: { n?: number }) {
  return (
    <div class="w3-skel-rows" aria-busy="true">
      {Array.from({ length: n }, (_, i) => (
        <div key={i} class="w3-skel-row" />
      ))}
    </div>
  );
}

export function EmptyState({ glyph, title, children, small }: { glyph?: string; title: string; children?: ComponentChildren; small?: boolean }) {
  return (
    <div class={small ? "w3-empty w3-empty--sm" : "w3-empty"}>
      {glyph && (
        <div class="w3-empty__glyph" aria-hidden="true">
          {glyph}
        </div>
      )}
      <div class="w3-empty__t">{title}</div>
      {children}
    </div>
  );
}

/** A failure a person must see: the heading and the error text. */
export function ErrorState({ title, message }: { title: string; message: string }) {
  return (
    <div class="w3-empty w3-empty--sm" role="alert">
      <div class="w3-empty__t">{title}</div>
      <p class="w3-muted">{message}</p>
    </div>
  );
}

export interface DrawerField {
  label: string;
  text: string;
}

export interface DrawerAction {
  label: string;
  run: () => void;
  primary?: boolean;
}

/**
 * A scrim over the page with the drawer at the right. Escape or a click on the scrim
 * closes it; focus moves into the drawer and goes back to the opener on close.
 */
export function DetailDrawer({ title, meta, fields, actions, onClose, children }: {
  title: string;
  meta?: string;
  fields: DrawerField[];
  actions: DrawerAction[];
  onClose: () => void;
  children?: ComponentChildren;
}) {
  const closeRef = useRef<HTMLButtonElement>(null);
  const drawerRef = useRef<HTMLElement>(null);
  useModalFocus(drawerRef, onClose, closeRef);
  return (
    <div class="w3-drawer-scrim" onClick={onClose}>
      <aside ref={drawerRef} class="w3-drawer" role="dialog" aria-modal="true" aria-label={title} onClick={(e) => e.stopPropagation()}>
        <div class="w3-cardhead">
          <h2 class="w3-drawer__h">{title}</h2>
          <span class="w3-spacer" />
          <button ref={closeRef} type="button" class="w3-iconbtn" aria-label="Close" onClick={onClose}>
            ✕
          </button>
        </div>
        {meta && <div class="w3-drawer__meta">{meta}</div>}
        {fields
          .filter((field) => field.text.trim() !== "")
          .map((field) => (
            <div key={field.label} class="w3-field">
              <div class="w3-field__label">{field.label}</div>
              <div class="w3-field__text">{field.text}</div>
            </div>
          ))}
        {children}
        <div class="w3-drawer__actions">
          {actions.map((action) => (
            <button key={action.label} type="button" class={action.primary ? "w3-btn w3-btn--primary" : "w3-btn"} onClick={action.run}>
              {action.label}
            </button>
          ))}
        </div>
      </aside>
    </div>
  );
}
