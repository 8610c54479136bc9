import { useRef, useState } from "preact/hooks";
import { keepTabInside, useFocusOnOpen } from "../shell/keyboardFocus";
import { Icon } from "../shell/icons";
import { confirmAction } from "../shell/kit/confirmDialog";
import { itemActionName } from "../shell/kit/text";
import { historyMeta, shownTitle, visibleHistory, withHidden, withRename, type AskHistoryPrefs, type ChatHistoryEntry } from "./history";

export interface HistoryDrawerProps {
  entries: ChatHistoryEntry[];
  loading: boolean;
  prefs: AskHistoryPrefs;
  activeChatId: string;
  onPrefs: (prefs: AskHistoryPrefs) => void;
  onOpen: (entry: ChatHistoryEntry) => void;
  onClose: () => void;
}

export function HistoryDrawer({ entries, loading, prefs, activeChatId, onPrefs, onOpen, onClose }: HistoryDrawerProps) {
  const [search, setSearch] = useState("");
  const panel = useRef<HTMLDivElement>(null);
  // The drawer is modal: the focus starts in its search field and Tab stays inside.
  useFocusOnOpen(panel, ".ask-history__search");
  const rows = visibleHistory(entries, prefs, search);
  const rename = (entry: ChatHistoryEntry) => {
    const answer = window.prompt("Rename conversation", shownTitle(entry, prefs));
    if (answer === null) return;
    onPrefs(withRename(prefs, entry.chat_id, answer));
  };
  const remove = async (entry: ChatHistoryEntry) => {
    if (!(await confirmAction("Remove this conversation from your history?", "Remove"))) return;
    onPrefs(withHidden(prefs, entry.chat_id));
  };
  return (
    <div class="ask-scrim" onClick={(e) => e.target === e.currentTarget && onClose()}>
      <div
        ref={panel}
        class="ask-history"
        role="dialog"
        aria-modal="true"
        aria-label="History"
        onKeyDown={(e) => {
          if (e.key === "Escape") {
            e.stopPropagation();
            onClose();
          } else keepTabInside(e, e.currentTarget);
        }}
      >
        <div class="ask-pane-head">
          <span>History</span>
          <button type="button" class="ask-icon-btn" title="Close" onClick={onClose}>
            ✕
          </button>
        </div>
        <input
          class="ask-history__search"
          type="search"
          placeholder="Search conversations…"
          value={search}
          onInput={(e) => setSearch((e.currentTarget as HTMLInputElement).value)}
        />
        <div class="ask-history__list">
          {loading ? (
            <p class="ask-history__empty">Loading…</p>
          ) : rows.length === 0 ? (
            <p class="ask-history__empty">No conversations yet.</p>
          ) : (
            rows.map((entry) => (
              <div key={entry.chat_id} class={"ask-history__row" + (entry.chat_id === activeChatId ? " is-active" : "")}>
                <button type="button" class="ask-history__open" onClick={() => onOpen(entry)}>
                  <span class="ask-history__title">{shownTitle(entry, prefs)}</span>
                  <span class="ask-history__meta">{historyMeta(entry)}</span>
                </button>
                <button type="button" class="ask-icon-btn" title="Rename" aria-label={itemActionName("Rename", shownTitle(entry, prefs))} onClick={() => rename(entry)}>
                  ✎
                </button>
                <button type="button" class="ask-icon-btn" title="Delete" aria-label={itemActionName("Delete", shownTitle(entry, prefs))} onClick={() => void remove(entry)}>
                  <Icon name="trash" size={15} glow={false} />
                </button>
              </div>
            ))
          )}
        </div>
      </div>
    </div>
  );
}
