// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { Preview, PREVIEW_PREPARING_TEXT } from "./NoteEditor";
import { PAGE_PARSE_MAX_CHARS, WORKER_WAIT_MS } from "./notePreview";

describe("the note's preview", () => {
  let host: HTMLElement;
  beforeEach(() => {
    host = document.body.appendChild(document.createElement("div"));
  });
  afterEach(() => {
    render(null, host);
    host.remove();
  });

  const show = (text: string) => act(() => render(<Preview text={text} path="notes/a.md" renderCost={{ current: 0 }} />, host));

  it("says there is nothing to preview once the text is emptied, and shows the text again after", async () => {
    show("# Title\n\nBody");
    await vi.waitFor(() => expect(host.querySelector(".nt3-preview h1")?.textContent).toBe("Title"));
    show("");
    expect(host.textContent).toBe("Nothing to preview yet. Start typing on the left.");
    show("Again");
    await vi.waitFor(() => expect(host.textContent?.trim()).toBe("Again"));
  });

  const notice = () => host.querySelector(".nt3-preview-notice");

  it("says it is preparing while its worker loads, then shows the note parsed on the page", async () => {
    // A worker whose script never arrives: it never says it is ready.
    vi.stubGlobal(
      "Worker",
      class {
        onmessage = null;
        onerror = null;
        postMessage() {}
        terminate() {}
      },
    );
    vi.useFakeTimers();
    try {
      show("# Title\n\nBody");
      await act(async () => void (await vi.advanceTimersByTimeAsync(500)));
      expect(notice()?.textContent).toBe(PREVIEW_PREPARING_TEXT);
      expect(host.querySelector(".nt3-preview h1")).toBeNull();
      await act(async () => void (await vi.advanceTimersByTimeAsync(WORKER_WAIT_MS)));
      expect(host.querySelector(".nt3-preview h1")?.textContent).toBe("Title");
      expect(notice()).toBeNull();
    } finally {
      vi.useRealTimers();
      vi.unstubAllGlobals();
    }
  });

  it("says so when the text cannot be rendered", async () => {
    // No worker in this environment, and a text too long for the page.
    show(`# Huge\n\n${"word ".repeat(PAGE_PARSE_MAX_CHARS / 4)}`);
    await vi.waitFor(() => expect(notice()?.classList.contains("is-failed")).toBe(true));
    expect(notice()!.textContent).toBe(
      "The preview could not be shown: the note is too long to render without the preview's worker, which could not be started. " +
        "The note's text is not affected.",
    );
    expect(notice()!.getAttribute("role")).toBe("status");
    show("Short again");
    await vi.waitFor(() => expect(host.querySelector(".nt3-preview")?.textContent?.trim()).toBe("Short again"));
    expect(notice()).toBeNull();
  });
});
