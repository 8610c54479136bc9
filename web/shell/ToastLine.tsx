/** The toast line, shown while `toastText` is not empty. */
import { ShellIcon } from "./icons";
import { ToastRegion } from "./kit/ToastRegion";
import { toastText } from "./toast";

export function ToastLine() {
  const text = toastText.value;
  return <ToastRegion>{text !== "" && <ToastBox text={text} />}</ToastRegion>;
}

function ToastBox({ text }: { text: string }) {
  // The outer row centres the line, so the entrance animation may use transform freely.
  return (
    <div style={{ position: "fixed", left: 0, right: 0, bottom: "26px", zIndex: 95, display: "flex", justifyContent: "center", pointerEvents: "none" }}>
    <div
      data-toast
      style={{
        pointerEvents: "auto",
        animation: "talPop .2s ease",
        display: "flex",
        alignItems: "center",
        gap: "11px",
        padding: "12px 18px",
        borderRadius: "13px",
        background: "var(--center-bg)",
        backdropFilter: "blur(18px)",
        WebkitBackdropFilter: "blur(18px)",
        border: "1px solid var(--acc-line)",
        boxShadow: "0 20px 50px -20px rgba(0,0,0,.5)",
        color: "var(--fg)",
      }}
    >
      <ShellIcon name="saved" size={15} color="var(--acc)" />
      <span style={{ fontSize: "13px", fontWeight: 500 }}>{text}</span>
    </div>
    </div>
  );
}
