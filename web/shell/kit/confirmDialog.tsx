/**
 * The app's own confirmation, in place of the webview's script dialog (which the desktop shows
 * in a window titled after the page's address): a small modal over the window with the question,
 * Cancel and the action. It opens with the focus on Cancel; Escape, Cancel and a press on the
 * scrim answer no; Tab stays inside; the focus goes back to where it was.
 *
 * - `confirmAction(message, actionLabel)`: resolves true when the person chose the action.
 */
import { render } from "preact";
import { useLayoutEffect, useRef } from "preact/hooks";
import "../../styles/confirm.css";
import { keepTabInside } from "../keyboardFocus";

interface ConfirmProps {
  message: string;
  actionLabel: string;
  answer: (yes: boolean) => void;
}

function ConfirmDialog({ message, actionLabel, answer }: ConfirmProps) {
  const panel = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    panel.current?.querySelector<HTMLButtonElement>(".zu-confirm__cancel")?.focus();
  }, []);
  return (
    <div class="zu-confirm-scrim" onClick={(e) => e.target === e.currentTarget && answer(false)}>
      <div
        ref={panel}
        class="zu-confirm"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="zu-confirm-text"
        onKeyDown={(e) => {
          if (e.key === "Escape") {
            e.preventDefault();
            e.stopPropagation();
            answer(false);
          } else keepTabInside(e, e.currentTarget);
        }}
      >
        <p id="zu-confirm-text" class="zu-confirm__text">
          {message}
        </p>
        <div class="zu-confirm__actions">
          <button type="button" class="btn-ghost zu-confirm__cancel" onClick={() => answer(false)}>
            Cancel
          </button>
          <button type="button" class="btn-primary zu-confirm__ok" onClick={() => answer(true)}>
            {actionLabel}
          </button>
        </div>
      </div>
    </div>
  );
}

export function confirmAction(message: string, actionLabel = "Delete", doc: Document = document): Promise<boolean> {
  const opener = doc.activeElement instanceof HTMLElement ? doc.activeElement : null;
  const host = doc.createElement("div");
  doc.body.append(host);
  return new Promise<boolean>((resolve) => {
    let answered = false;
    const answer = (yes: boolean) => {
      if (answered) return;
      answered = true;
      render(null, host);
      host.remove();
      if (opener?.isConnected) opener.focus();
      resolve(yes);
    };
    render(<ConfirmDialog message={message} actionLabel={actionLabel} answer={answer} />, host);
  });
}
