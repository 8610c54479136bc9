// @vitest-environment jsdom
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";

// The canvas's own behaviour only: no viewer inside and no documents read.
vi.mock("./DocumentViewer", () => ({ DocumentViewer: () => <div data-viewer-stub tabIndex={0} /> }));
vi.mock("./canvasRequests", () => ({ applyWhenReady: () => undefined }));
vi.mock("./viewerTabs", async (importOriginal) => ({ ...(await importOriginal<object>()), openViewerTab: () => ({}) }));

import { canvasOpen } from "./viewerTabs";
import { DocumentCanvas, handleDocumentRequest } from "./DocumentCanvas";
import { viewCovered } from "../shell/viewCover";

/** The shell's row: the view (inert while covered, as the shell makes it) and the canvas beside it. */
function Row() {
  return (
    <>
      <button id="header">Search</button>
      <main data-view-key="home" inert={viewCovered.value}>
        <button id="opener">Open</button>
      </main>
      <DocumentCanvas />
    </>
  );
}

let host: HTMLElement;
let nonce = 0;
const byId = (id: string) => document.getElementById(id) as HTMLElement;
const closeButton = () => host.querySelector<HTMLElement>('[aria-label="Close canvas"]');
const flush = () => act(async () => void (await new Promise((r) => setTimeout(r, 0))));

async function openFrom(opener: HTMLElement) {
  opener.focus();
  await act(() => handleDocumentRequest({ path: "notes/a.md", nonce: ++nonce }));
  await flush();
}

async function pressEscape(target: HTMLElement, takenBefore = false) {
  const event = new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true });
  if (takenBefore) event.preventDefault();
  await act(() => void target.dispatchEvent(event));
}

beforeAll(() => {
  globalThis.ResizeObserver ??= class {
    observe() {}
    disconnect() {}
    unobserve() {}
  } as unknown as typeof ResizeObserver;
});

function mount(rowWidth: number) {
  host = document.body.appendChild(document.createElement("div"));
  Object.defineProperty(host, "clientWidth", { configurable: true, value: rowWidth });
  return act(() => render(<Row />, host));
}

afterEach(async () => {
  await act(() => void (canvasOpen.value = false));
  render(null, host);
  host.remove();
});

describe("DocumentCanvas lying over the view", () => {
  beforeEach(() => mount(600));

  it("makes the view inert, takes the focus, and closes by Escape from anywhere with the focus back where it was", async () => {
    await openFrom(byId("opener"));
    expect(byId("opener").closest("main")!.hasAttribute("inert")).toBe(true);
    expect(document.activeElement).toBe(closeButton());

    // A key some layer above has taken leaves the canvas open.
    await pressEscape(closeButton()!, true);
    expect(closeButton()).not.toBeNull();

    // From inside the canvas: the focus is back on the opener at once, not a frame later.
    await pressEscape(closeButton()!);
    expect(closeButton()).toBeNull();
    expect(byId("opener").closest("main")!.hasAttribute("inert")).toBe(false);
    expect(document.activeElement).toBe(byId("opener"));

    // From outside the canvas and the view it closes too, with the focus back where it was.
    await openFrom(byId("opener"));
    byId("header").focus();
    await pressEscape(byId("header"));
    expect(closeButton()).toBeNull();
    expect(document.activeElement).toBe(byId("opener"));
  });
});

describe("DocumentCanvas beside the view", () => {
  beforeEach(() => mount(1400));

  it("leaves the view usable and the focus where it was; Close canvas gives the focus back at once", async () => {
    await openFrom(byId("opener"));
    expect(byId("opener").closest("main")!.hasAttribute("inert")).toBe(false);
    expect(document.activeElement).toBe(byId("opener"));
    await pressEscape(byId("opener"));
    expect(closeButton()).not.toBeNull();

    closeButton()!.focus();
    await act(() => closeButton()!.click());
    expect(document.activeElement).toBe(byId("opener"));
  });
});
