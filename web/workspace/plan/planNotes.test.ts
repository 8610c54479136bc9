import { describe, expect, it } from "vitest";
import { labeledLine, nextStepNote, riskNote } from "./planNotes";

describe("linked notes", () => {
  it("a next step with a line and project names both; without a line the source stands alone", () => {
    expect(nextStepNote({ source: "notes/a.md", line: 7, text: "Call Ana", checked: false, project: "atlas" })).toEqual({
      title: "Call Ana",
      folder: "notes/plan",
      body: "# Call Ana\n\n**Source:** notes/a.md:7\n\n**Project:** atlas\n\n\n- [ ] Call Ana\n",
    });
    expect(nextStepNote({ source: "notes/a.md", text: "", checked: false }).body).toBe("# \n\n**Source:** notes/a.md\n\n\n- [ ] \n");
    expect(nextStepNote({ source: "s", text: "", checked: false }).title).toBe("Next step");
    expect(nextStepNote({ source: "s", text: "x".repeat(100), checked: false }).title).toHaveLength(80);
  });

  it("a risk note lists the filled fields in order and the source only when there is one", () => {
    const note = riskNote({ id: "r", title: "Slip", severity: "high", status: "open", owner: " ", description: "Late\nvery", trigger: "" });
    expect(note).toEqual({
      title: "Risk: Slip",
      folder: "notes/risks",
      body: "# Risk: Slip\n\n**Severity:** high\n\n**Status:** open\n\n**Description:** Late\nvery\n\n",
    });
    expect(riskNote({ id: "r", title: "t", severity: "low", source: "a.md" }).body.endsWith("**Source:** a.md\n\n")).toBe(true);
  });

  it("a blank value gives no line and a value is trimmed", () => {
    expect(labeledLine("Owner", "  ")).toBe("");
    expect(labeledLine("Owner", undefined)).toBe("");
    expect(labeledLine("Owner", " Ana ")).toBe("**Owner:** Ana\n\n");
  });
});
