import { describe, expect, it } from "vitest";
import { withClosed, withVisited } from "./openViews";

describe("open views", () => {
  it("Notes, Files, Notes, Home leaves Notes and Files; Projects gets a chip", () => {
    const visits = ["notes", "files", "notes", "home", "projects"];
    expect(visits.reduce<string[]>(withVisited, [])).toEqual(["notes", "files", "projects"]);
  });

  it.each([
    ["current chip in the middle goes to the one that followed", ["notes", "files", "plan"], "files", "files", ["notes", "plan"], "/plan"],
    ["current last chip goes to the new last", ["notes", "files", "memory"], "memory", "memory", ["notes", "files"], "/files"],
    ["the new last may be memory, routed to /sessions", ["memory", "files"], "files", "files", ["memory"], "/sessions"],
    ["the only chip goes home", ["notes"], "notes", "notes", [], "/home"],
    ["a chip that is not current only disappears", ["notes", "files"], "notes", "files", ["files"], undefined],
    ["an unknown key changes nothing", ["notes"], "plan", "plan", ["notes"], undefined],
  ])("%s", (_name, list, key, current, expectedList, route) => {
    expect(withClosed(list, key, current)).toEqual(route === undefined ? { list: expectedList } : { list: expectedList, route });
  });
});
