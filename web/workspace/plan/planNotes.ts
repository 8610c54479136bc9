/** The linked notes the Plan creates from a next step or a risk. */
import type { NextStepItem, Risk } from "../../core/records";
import type { NoteCreateRequest } from "../notes/notesApi";

/** "**Label:** value" and a blank line, or nothing for a blank value. */
export function labeledLine(label: string, value: string | undefined | null): string {
  const text = (value ?? "").trim();
  return text === "" ? "" : `**${label}:** ${text}\n\n`;
}

/** "source:line", or the source alone when the line is not known. */
export function itemLocation(item: Pick<NextStepItem, "source" | "line">): string {
  return item.line !== undefined ? `${item.source}:${item.line}` : item.source;
}

export function nextStepNote(item: NextStepItem): NoteCreateRequest {
  return {
    title: item.text === "" ? "Next step" : item.text.slice(0, 80),
    folder: "notes/plan",
    body:
      `# ${item.text}\n\n` +
      labeledLine("Source", itemLocation(item)) +
      (item.project ? labeledLine("Project", item.project) : "") +
      `\n- [ ] ${item.text}\n`,
  };
}

export function riskNote(risk: Risk): NoteCreateRequest {
  const fields: Array<[string, string | undefined]> = [
    ["Severity", risk.severity], ["Status", risk.status], ["Project", risk.project], ["Owner", risk.owner],
    ["Description", risk.description], ["Mitigation", risk.mitigation], ["Contingency", risk.contingency], ["Trigger", risk.trigger],
  ];
  if (risk.source) fields.push(["Source", risk.source]);
  return {
    title: `Risk: ${risk.title}`,
    folder: "notes/risks",
    body: `# Risk: ${risk.title}\n\n` + fields.map(([label, value]) => labeledLine(label, value)).join(""),
  };
}
