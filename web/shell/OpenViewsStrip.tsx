/**
 * The strip of chips for the views opened since the page loaded.
 */
import { navigate } from "../core/router";
import { ShellIcon } from "./icons";
import { navEntry } from "./navigation";
import { openViews, withClosed } from "./openViews";
import { hairline, plainButton } from "./styles";

export function closeOpenView(key: string, currentKey: string): void {
  const result = withClosed(openViews.value, key, currentKey);
  openViews.value = result.list;
  if (result.route) navigate(result.route);
}

export function closeAllOpenViews(): void {
  openViews.value = [];
  navigate("/home");
}

export function OpenViewsStrip(props: { currentKey: string }) {
  const keys = openViews.value;
  if (keys.length === 0) return null;
  return (
    <div
      style={{
        height: "42px",
        flex: "none",
        display: "flex",
        alignItems: "center",
        padding: "0 12px",
        borderBottom: hairline,
        background: "var(--barbg)",
      }}
      data-open-views
    >
      {/* A chip holds two controls (open and close), so it is a group rather than a tab. */}
      <div class="zu-noscroll" role="list" aria-label="Open views" style={{ display: "flex", alignItems: "center", gap: "6px", overflowX: "auto", minWidth: 0 }}>
        {keys.map((key) => {
          const entry = navEntry(key);
          if (!entry) return null;
          const current = key === props.currentKey;
          return (
            <div
              key={key}
              role="listitem"
              data-chip={key}
              onClick={() => navigate(entry.route)}
              style={{
                display: "flex",
                alignItems: "center",
                gap: "8px",
                padding: "7px 8px 7px 12px",
                borderRadius: "9px",
                whiteSpace: "nowrap",
                flex: "none",
                cursor: "pointer",
                background: current ? "var(--acc-soft)" : "var(--chip)",
                color: current ? "var(--fg)" : "var(--muted)",
                border: current ? "1px solid var(--acc-line)" : "1px solid transparent",
              }}
            >
              <button
                type="button"
                aria-current={current ? "page" : undefined}
                onClick={(event) => {
                  event.stopPropagation();
                  navigate(entry.route);
                }}
                style={{ ...plainButton, gap: "8px" }}
              >
                <ShellIcon name={entry.icon} size={14} color={current ? "var(--acc)" : "currentColor"} />
                <span style={{ fontSize: "12.5px", fontWeight: 500 }}>{entry.label}</span>
              </button>
              <button
                type="button"
                title="Close tab"
                aria-label={`Close ${entry.label}`}
                onClick={(event) => {
                  event.stopPropagation();
                  closeOpenView(key, props.currentKey);
                }}
                style={{ ...plainButton, justifyContent: "center", width: "18px", height: "18px", borderRadius: "6px", color: "var(--faint)" }}
              >
                <ShellIcon name="close" size={13} />
              </button>
            </div>
          );
        })}
      </div>
      <button
        type="button"
        onClick={closeAllOpenViews}
        style={{
          ...plainButton,
          marginLeft: "10px",
          flex: "none",
          gap: "6px",
          padding: "6px 11px",
          borderRadius: "9px",
          fontSize: "12px",
          fontWeight: 500,
          color: "var(--muted)",
          background: "var(--chip)",
          whiteSpace: "nowrap",
        }}
      >
        <ShellIcon name="close" size={13} />
        Close all tabs
      </button>
    </div>
  );
}
