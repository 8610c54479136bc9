// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { Preview } from "./NoteEditor";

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
});
