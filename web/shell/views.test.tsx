// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";

vi.mock("../assistant/AskView", () => ({ AskView: function AskView() { return <div data-ask-stub />; } }));
vi.mock("./home/HomeView", () => ({ HomeView: function HomeView() { return <div data-home-stub />; } }));
vi.mock("../workspace/notes/NotesView", () => ({ NotesView: function NotesView() { return <div data-notes-stub />; } }));
vi.mock("../workspace/memory/SessionsView", () => ({ SessionsView: function SessionsView() { return <div data-sessions-stub />; } }));
vi.mock("./projects/ProjectsView", () => ({ ProjectsView: function ProjectsView() { return <div data-projects-stub />; } }));

import { NavigationTable, viewKeyForRoute } from "./navigation";
import { viewForKey } from "./views";

describe("routes to views", () => {
  it.each([
    ["/home", "home"],
    ["/sessions", "memory"],
    ["/memory", "home"],
    ["/projects", "projects"],
    ["/notes/extra", "home"],
    ["/unknown", "home"],
    ["", "home"],
  ])("%j shows %s", (path, key) => {
    expect(viewKeyForRoute(path)).toBe(key);
  });

  it("keys and routes are unique", () => {
    expect(new Set(NavigationTable.map((e) => e.key)).size).toBe(NavigationTable.length);
    expect(new Set(NavigationTable.map((e) => e.route)).size).toBe(NavigationTable.length);
  });
});

describe("key to view", () => {
  async function shown(key: string): Promise<string> {
    const host = document.createElement("div");
    const View = viewForKey(key);
    await act(() => render(<View />, host));
    await act(async () => { await vi.dynamicImportSettled(); });
    const html = host.innerHTML;
    await act(() => render(null, host));
    return html;
  }

  it.each([
    ["home", "data-home-stub"],
    ["projects", "data-projects-stub"],
    ["ask", "data-ask-stub"],
    ["memory", "data-sessions-stub"],
    ["notes", "data-notes-stub"],
    ["toString", "data-home-stub"],
    ["sessions", "data-home-stub"],
  ])("%s shows %s", async (key, marker) => {
    expect(await shown(key)).toContain(marker);
  });

  it("one component per view, so a view keeps its state across renders of the shell", () => {
    expect(viewForKey("ask")).toBe(viewForKey("ask"));
    expect(viewForKey("nowhere")).toBe(viewForKey("home"));
    expect(viewForKey("notes")).not.toBe(viewForKey("lists"));
  });
});
