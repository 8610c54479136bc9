import { describe, expect, it } from "vitest";
import { projectFromReply as deriveProject } from "../core/records";
import { focusLabelFor, projectCountText, projectKey, projectName } from "./projectFocus";

describe("project derivation", () => {
  it.each([
    ["only a slug", { slug: "alpha" }, { key: "alpha", name: "alpha", count: "" }],
    ["name and next_steps", { name: "Beta", next_steps: 4 }, { key: "Beta", name: "Beta", count: "4" }],
    ["id sent empty keeps it; key is the name", { id: "", name: "Gamma" }, { key: "Gamma", name: "Gamma", count: "" }],
    ["title gives the name", { id: "p1", title: "Delta" }, { key: "p1", name: "Delta", count: "" }],
    ["a count of 0 stays", { id: "p2", count: 0, next_steps: 9 }, { key: "p2", name: "p2", count: "0" }],
    ["next_steps 0 is present and wins over files", { id: "p3", next_steps: 0, files: 12 }, { key: "p3", name: "p3", count: "0" }],
    ["files when nothing else", { id: "p4", files: 12 }, { key: "p4", name: "p4", count: "12" }],
    ["odd count shows nothing", { id: "p5", count: { n: 1 } }, { key: "p5", name: "p5", count: "" }],
  ])("%s", (_name, record, expected) => {
    const project = deriveProject(record);
    expect({ key: projectKey(project), name: projectName(project), count: projectCountText(project) }).toEqual(expected);
  });

  it("keys the server sent stay as sent", () => {
    expect(deriveProject({ id: "", name: "Gamma" }).id).toBe("");
    expect(deriveProject({ name: "", title: "T", id: "x" }).name).toBe("");
  });
});

describe("focusLabel", () => {
  const projects = [deriveProject({ id: "p1", name: "Apollo" }), deriveProject({ slug: "beta" })];
  it.each([
    ["", "All work"],
    ["p1", "Apollo"],
    ["beta", "beta"],
    ["gone", "gone"],
  ])("focus %j reads %j", (focus, label) => {
    expect(focusLabelFor(projects, focus)).toBe(label);
  });
});
