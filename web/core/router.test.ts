// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { currentRoute, navigate, pathOfRoute, queryOfRoute, routeFromHash, routePath, routeQuery } from "./router";

describe("route rules", () => {
  it.each([
    ["", "/home"],
    ["/", "/home"],
    ["//", "/home"],
    ["/files", "/files"],
    ["/files/?path=a", "/files"],
    ["?id=3", "/home"],
    ["/notes/sub//?x", "/notes/sub"],
  ])("path of %j is %s", (route, expected) => {
    expect(pathOfRoute(route)).toBe(expected);
  });

  it.each([
    ["/notes", {}],
    ["/notes?path=" + encodeURIComponent("Projects/Q3 plan/notes.md"), { path: "Projects/Q3 plan/notes.md" }],
    ["/lists?id=a+b&x=%26", { id: "a b", x: "&" }],
    ["/meetings?id=1?ignored=2", { id: "1" }],
    ["/home?", {}],
  ])("query of %j", (route, expected) => {
    expect(Object.fromEntries(queryOfRoute(route))).toEqual(expected);
  });

  it.each([["#/ask", "/ask"], ["#", "/home"], ["", "/home"], ["#/files?path=a", "/files?path=a"]])("hash %j is route %s", (hash, route) => {
    expect(routeFromHash(hash)).toBe(route);
  });
});

describe("navigation", () => {
  it("follows the fragment through hashchange and reads path and query from it", async () => {
    navigate("/notes?path=a%2Fb.md");
    await new Promise((r) => setTimeout(r, 0));
    expect(location.hash).toBe("#/notes?path=a%2Fb.md");
    expect(currentRoute.value).toBe("/notes?path=a%2Fb.md");
    expect(routePath()).toBe("/notes");
    expect(routeQuery().get("path")).toBe("a/b.md");
  });

  it("sets the store directly when the route is already shown", async () => {
    location.hash = "#/plan";
    await new Promise((r) => setTimeout(r, 0));
    let changes = 0;
    const count = () => changes++;
    window.addEventListener("hashchange", count);
    currentRoute.value = "/elsewhere";
    navigate("/plan");
    await new Promise((r) => setTimeout(r, 0));
    window.removeEventListener("hashchange", count);
    expect(changes).toBe(0);
    expect(currentRoute.value).toBe("/plan");
  });
});
