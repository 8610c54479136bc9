// @vitest-environment jsdom
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";

// Replies by path; a missing path fails like a refused request.
const replies = new Map<string, unknown>();
vi.mock("../core/api", () => ({
  apiGetJson: vi.fn(async (path: string) => {
    if (!replies.has(path)) throw new Error("api 500: down");
    return replies.get(path);
  }),
}));
// The Ask view has its own tests; here it only has to be a view.
vi.mock("../assistant/AskView", () => ({ AskView: () => <div data-ask-stub /> }));

import { currentRoute, navigate } from "../core/router";
import { activeOrgId, orgList } from "../core/orgs";
import { AppShell } from "./AppShell";
import { openPopover } from "./popover";
import { openViews } from "./openViews";
import { focusedProjectId } from "./projectFocus";
import { paletteOpen } from "./palette/commands";
import { currentTheme } from "./theme";
import { toastText } from "./toast";
import { SlotTable } from "./slots";
import { viewCovered } from "./viewCover";

let host: HTMLElement;

const flush = () => act(async () => { await new Promise((r) => setTimeout(r, 0)); });

async function go(route: string) {
  await act(async () => {
    navigate(route);
    window.dispatchEvent(new HashChangeEvent("hashchange"));
  });
  await flush();
}

function button(text: string, within: ParentNode = host): HTMLButtonElement {
  const found = [...within.querySelectorAll("button")].find((b) => b.textContent?.trim() === text || (b.getAttribute("aria-label") ?? "").split(":")[0] === text);
  if (!found) throw new Error(`no button "${text}"`);
  return found;
}

async function click(el: Element) {
  await act(async () => {
    el.dispatchEvent(new MouseEvent("pointerdown", { bubbles: true }));
    (el as HTMLElement).click();
  });
}

async function press(key: string, init: KeyboardEventInit = {}, target: EventTarget = document.body) {
  await act(async () => {
    target.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init }));
  });
}

const panels = () => [...host.querySelectorAll("[data-popover-panel]")].map((p) => p.getAttribute("data-popover-panel"));

// The shell's slots import the sidebar and the document canvas on its first render; loading that
// code once here keeps a busy machine's module transform out of the first test's time.
beforeAll(async () => {
  await Promise.all(Object.values(SlotTable).map((row) => row.load()));
}, 120_000);

beforeEach(async () => {
  replies.clear();
  window.location.hash = "";
  currentRoute.value = "/home";
  openViews.value = [];
  openPopover.value = "";
  focusedProjectId.value = "";
  orgList.value = [];
  activeOrgId.value = "";
  host = document.createElement("div");
  document.body.appendChild(host);
});

afterEach(async () => {
  await act(() => render(null, host));
  host.remove();
  paletteOpen.value = false;
});

async function mountShell() {
  await act(() => render(<AppShell />, host));
  await flush();
}

describe("popovers", () => {
  it("one at a time; an outside press and Escape close them", async () => {
    await mountShell();
    await click(button("Organization"));
    expect(panels()).toEqual(["org"]);
    expect(host.textContent).toContain("Only one workspace");

    await click(button("New"));
    expect(panels()).toEqual(["new"]);

    await click(host.querySelector("[data-view-key]")!);
    expect(panels()).toEqual([]);

    await click(button("New"));
    const escape = new KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true });
    await act(async () => void document.body.dispatchEvent(escape));
    expect(panels()).toEqual([]);
    // Taken by the popover: a layer beneath it (the canvas over the view) does not close too.
    expect(escape.defaultPrevented).toBe(true);
  });

  it("the view is inert while a layer covers it, in every view it shows", async () => {
    await mountShell();
    const view = () => host.querySelector("[data-view-key]")!;
    expect(view().hasAttribute("inert")).toBe(false);
    await act(() => void (viewCovered.value = true));
    expect(view().hasAttribute("inert")).toBe(true);
    await go("/plan");
    expect(view().getAttribute("data-view-key")).toBe("plan");
    expect(view().hasAttribute("inert")).toBe(true);
    await act(() => void (viewCovered.value = false));
    expect(view().hasAttribute("inert")).toBe(false);
  });

  it("New → Task opens Plan, shows the toast and closes the menu", async () => {
    await mountShell();
    await click(button("New"));
    await click(button("Task"));
    await flush();
    expect(currentRoute.value).toBe("/plan");
    expect(toastText.value).toBe("New task · opening Task");
    expect(host.querySelector("[data-toast]")?.textContent).toBe("New task · opening Task");
    expect(panels()).toEqual([]);
  });

  it("choosing a theme applies it and keeps the appearance popover open", async () => {
    await mountShell();
    await click(button("Appearance"));
    await click(button("Pastel"));
    expect(currentTheme.value).toBe("pastel");
    expect(document.documentElement.getAttribute("data-zintu-theme")).toBe("pastel");
    expect(panels()).toEqual(["theme"]);
    expect(button("Pastel").getAttribute("aria-pressed")).toBe("true");
    await click(button("Dark"));
  });

  it("server names render as text only; the switcher reads the active org", async () => {
    const evil = `<img src=x onerror="window.__pwned=1">`;
    orgList.value = [{ id: "o1", name: evil, has_pod: true }, { id: "o2", name: "", has_pod: false }];
    activeOrgId.value = "o1";
    replies.set("/api/mobile/projects", { projects: [{ id: "p1", name: `<b>bold</b>`, count: 2 }] });
    await mountShell();
    expect(host.querySelector("[data-org-label]")?.textContent).toBe(evil);
    await click(button("Organization"));
    await click(button("Project focus"));
    await click(button("Organization"));
    expect(host.querySelector("img")).toBeNull();
    expect(host.textContent).toContain("o2");
    await click(button("Project focus"));
    expect(host.querySelector("b")).toBeNull();
    await click(button("<b>bold</b>2"));
    expect(focusedProjectId.value).toBe("p1");
    expect(host.querySelector("[data-focus-label]")?.textContent).toBe("<b>bold</b>");
  });

  it("a focused project that is no longer listed shows its raw key", async () => {
    focusedProjectId.value = "gone-key";
    await mountShell();
    expect(host.querySelector("[data-focus-label]")?.textContent).toBe("gone-key");
  });
});

describe("palette shortcut", () => {
  it("Control+K opens the palette from inside an input and closes it again", async () => {
    await mountShell();
    const input = document.createElement("input");
    host.appendChild(input);
    input.focus();
    await press("k", { ctrlKey: true }, input);
    expect(paletteOpen.value).toBe(true);
    expect(host.querySelector(".cmdk-input")).not.toBeNull();
    await press("K", { ctrlKey: true }, document.activeElement!);
    expect(paletteOpen.value).toBe(false);
    expect(document.activeElement).toBe(input);
  });
});

describe("open views strip", () => {
  const chips = () => [...host.querySelectorAll("[data-chip]")].map((c) => c.getAttribute("data-chip"));

  it("collects visited views and closes them by the rule", async () => {
    await mountShell();
    for (const route of ["/notes", "/files", "/notes", "/home", "/sessions"]) await go(route);
    expect(chips()).toEqual(["notes", "files", "memory"]);
    expect(host.querySelector('[data-chip="memory"]')?.textContent).toContain("Memory");

    await go("/files");
    await click(button("Close Files"));
    await flush();
    expect(chips()).toEqual(["notes", "memory"]);
    expect(currentRoute.value).toBe("/sessions");

    await click(button("Close all tabs"));
    await flush();
    expect(chips()).toEqual([]);
    expect(currentRoute.value).toBe("/home");
  });

  it("unknown routes show the home dashboard", async () => {
    await mountShell();
    await go("/nowhere");
    expect(host.querySelector("[data-view-key]")?.getAttribute("data-view-key")).toBe("home");
    expect(chips()).toEqual([]);
  });
});

describe("home dashboard on failing or odd replies", () => {
  const card = (name: string) => host.querySelector(`[data-home-card="${name}"]`)?.textContent ?? "";

  it("every endpoint failing leaves the dashboard whole with empty notes and zero counts", async () => {
    await mountShell();
    await flush();
    expect(host.querySelector("[data-home-brief]")?.textContent).toMatch(/You have 0 open next steps, and your vault holds 0 recorded sessions to draw on\.$/);
    expect(card("plan")).toContain("Nothing open. Open Plan to block your day.");
    expect(card("meetings")).toContain("Capture a meeting with one click.");
    expect(card("risks")).toContain("No active risks logged.");
    expect(card("week")).toContain("0open steps0sessions0risks");
  });

  it("odd shapes neither crash nor leak markup", async () => {
    replies.set("/api/mobile/nextsteps", { groups: "nope", items: [{ title: 5, done: "false" }, null] });
    replies.set("/api/mobile/risks", { risks: { not: "a list" } });
    replies.set("/api/mobile/meetings", { meetings: [{ title: "<i>x</i>", attendees: ["Ana", { name: "Ben" }], time: 9 }, 7] });
    replies.set("/api/mobile/sessions?scope=user", { sessions: [{}, {}] });
    await mountShell();
    await flush();
    expect(card("plan")).toContain("5");
    expect(card("risks")).toContain("No active risks logged.");
    expect(card("meetings")).toContain("<i>x</i>");
    expect(card("meetings")).toContain("Ana, Ben");
    expect(host.querySelector("i")).toBeNull();
    expect(host.querySelector("[data-home-brief]")?.textContent).toContain("You have 1 open next step, and your vault holds 2 recorded sessions");
  });
});
