import { describe, expect, it } from "vitest";
import { extractChecklist, projectOf, setChecklistLine } from "./nextSteps";

describe("next steps from Markdown", () => {
  const text = "---\nproject: atlas\n---\n# Plan\n\n- [ ] Book the review\n* [x] Share pricing\n- [ ] Landing page copy due today\n- not a task\n  - [X] nested\n";

  it("finds checklist lines with their line numbers, state, project and due text", () => {
    expect(extractChecklist("notes/plan.md", text)).toEqual([
      { source: "notes/plan.md", line: 6, text: "Book the review", checked: false, project: "atlas", scope: "user" },
      { source: "notes/plan.md", line: 7, text: "Share pricing", checked: true, project: "atlas", scope: "user" },
      { source: "notes/plan.md", line: 8, text: "Landing page copy due today", checked: false, project: "atlas", scope: "user", due: "today" },
      { source: "notes/plan.md", line: 10, text: "nested", checked: true, project: "atlas", scope: "user" },
    ]);
  });

  it("takes the project from front matter, else from the projects folder", () => {
    expect(projectOf("projects/harbor/x.md", "# x")).toBe("harbor");
    expect(projectOf("notes/x.md", "# x")).toBe("");
  });

  it("ticks only real checklist lines", () => {
    expect(setChecklistLine(text, 6, true)!.split("\n")[5]).toBe("- [x] Book the review");
    expect(setChecklistLine(text, 7, false)!.split("\n")[6]).toBe("* [ ] Share pricing");
    expect(setChecklistLine(text, 9, true)).toBeNull();
    expect(setChecklistLine(text, 99, true)).toBeNull();
  });
});
