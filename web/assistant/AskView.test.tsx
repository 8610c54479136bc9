// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";

const replies: Record<string, unknown> = {};
vi.mock("../core/api", () => ({
  apiGetJson: vi.fn(async (path: string) => {
    if (!(path in replies)) throw new Error("api 404: " + path);
    return replies[path];
  }),
}));
const streamCalls: Array<{ prompt: string }> = [];
vi.mock("./chatStream", () => ({
  streamAskChat: vi.fn((req: { prompt: string }) => {
    streamCalls.push(req);
    return new Promise(() => undefined);
  }),
}));

import { AskView } from "./AskView";
import { selectedModelId } from "./models";

let host: HTMLElement;

const flush = () => act(async () => { await new Promise((r) => setTimeout(r, 0)); });
const text = (selector: string) => host.querySelector(selector)?.textContent ?? null;

async function mount(llms: unknown[], chosen = "") {
  replies["/api/mobile/llm-registry"] = { llms };
  replies["/api/mobile/projects"] = { projects: [] };
  selectedModelId.value = chosen;
  act(() => render(<AskView />, host));
  await flush();
}

function type(value: string) {
  const area = host.querySelector<HTMLTextAreaElement>(".ask-composer__input")!;
  act(() => {
    area.value = value;
    area.dispatchEvent(new Event("input", { bubbles: true }));
  });
  return area;
}

function press(area: HTMLElement, shiftKey: boolean) {
  act(() => {
    area.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", shiftKey, bubbles: true, cancelable: true }));
  });
}

beforeEach(() => {
  host = document.createElement("div");
  document.body.appendChild(host);
  streamCalls.length = 0;
  localStorage.clear();
});

afterEach(() => {
  act(() => render(null, host));
  host.remove();
});

describe("Ask view", () => {
  it("with no models: disabled model button, chat-only placeholder, default empty line", async () => {
    await mount([]);
    expect(host.querySelector<HTMLButtonElement>(".ask-model__btn")!.disabled).toBe(true);
    expect(text(".ask-model__name")).toBe("Select a model");
    expect(host.querySelector<HTMLTextAreaElement>(".ask-composer__input")!.placeholder).toBe("Chat with the model…");
    expect(text(".ask-empty__line")).toBe("I search, read and cite across your vault to answer — then open the exact passage.");
  });

  it.each([
    [{ id: "h", name: "Handler", provider: "quelvo" }, "Tools ✕On-device", "On-device model answers from its own knowledge — vault tools are off for this model.", "Answering privately, on-device. Ask about anything in your vault."],
    [{ id: "g", name: "gemini-1.5-pro", provider: "google-gemini" }, "Tools ✕Vision ✓1M", "Gemini answers from its own knowledge — vault tools are off for this model.", null],
    [{ id: "c", name: "claude-3-opus", provider: "anthropic" }, "Tools ✓Vision ✓200K", null, null],
  ])("model %o: chips, composer hint and empty line", async (model, chips, hint, line) => {
    await mount([model]);
    expect(selectedModelId.value).toBe(model.id);
    expect(text(".ask-model__btn .ask-chips")).toBe(chips);
    expect(text(".ask-composer__hint")).toBe(hint);
    if (line) expect(text(".ask-empty__line")).toBe(line);
  });

  it("Enter sends the trimmed text, Shift+Enter does not, and a blank text cannot be sent", async () => {
    await mount([{ id: "c", name: "claude-3-opus", provider: "anthropic" }]);
    let area = type("   ");
    expect(host.querySelector<HTMLButtonElement>(".ask-send")!.disabled).toBe(true);
    press(area, false);
    expect(streamCalls).toHaveLength(0);
    area = type("  first line ");
    press(area, true);
    expect(streamCalls).toHaveLength(0);
    press(area, false);
    await flush();
    expect(streamCalls.map((c) => c.prompt)).toEqual(["first line"]);
    expect(host.querySelector<HTMLTextAreaElement>(".ask-composer__input")!.value).toBe("");
    expect(host.querySelector(".ask-send--stop")).not.toBeNull();
    expect(host.querySelectorAll(".ask-skeleton span")).toHaveLength(3);
    expect(text(".ask-bubble")).toBe("first line");
  });
});
