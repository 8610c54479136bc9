import { describe, expect, it, vi } from "vitest";

vi.mock("../assistant/AskView", () => ({ AskView: function AskView() { return null; } }));

import { ViewRegistry, viewKeyForRoute } from "./navigation";
import { HomeView } from "./home/HomeView";
import { ProjectsView } from "./projects/ProjectsView";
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

  it("memory is the sessions view; home, projects and unknown keys are the shell's", () => {
    expect(viewForKey("memory")).toBe(ViewRegistry.sessions);
    expect(viewForKey("ask")).toBe(ViewRegistry.ask);
    expect(viewForKey("projects")).toBe(ProjectsView);
    expect(viewForKey("home")).toBe(HomeView);
    expect(viewForKey("toString")).toBe(HomeView);
    expect(viewForKey("sessions")).toBe(ViewRegistry.sessions);
  });
});
