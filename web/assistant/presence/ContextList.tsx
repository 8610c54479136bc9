import { ShellIcon } from "../../shell/icons";
import { clearContextItems, contextItems, contextKindIcon, reopenContextItem } from "./contextItems";

/** "In context": what was opened and cited, newest first; a row reopens its document. */
export function ContextList() {
  const items = contextItems.value;
  return (
    <section class="pres-context" aria-label="In context">
      <div class="pres-context__head">
        <ShellIcon name="orbit" size={14} />
        <span class="pres-caption pres-context__title">In context</span>
        {items.length > 0 && (
          <button type="button" class="pres-context__clear" onClick={clearContextItems}>
            Clear
          </button>
        )}
      </div>
      {items.length === 0 ? (
        <div class="pres-context__empty">
          <span class="pres-context__empty-tile">
            <ShellIcon name="orbit" size={20} />
          </span>
          <p>Links you open and sources qUELVo cites collect here — tap one to reopen it in the center.</p>
        </div>
      ) : (
        <ul class="pres-context__list">
          {items.map((item) => (
            <li key={`${item.id}:${item.seq}`}>
              <button type="button" class="pres-context__row" title={item.path} onClick={() => reopenContextItem(item)}>
                <span class="pres-context__tile">
                  <ShellIcon name={contextKindIcon(item.kind)} size={15} />
                </span>
                <span class="pres-context__text">
                  <span class="pres-context__label">{item.label}</span>
                  <span class="pres-caption pres-context__meta">{`${item.kind} · via ${item.via}`}</span>
                </span>
                <ShellIcon name="arrow" size={14} />
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
