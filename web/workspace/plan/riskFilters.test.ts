import { describe, expect, it } from "vitest";
import type { Risk } from "../../core/records";
import { filterRisks, riskProjects } from "./riskFilters";

const risk = (id: string, severity: string, project = "atlas"): Risk => ({ id, title: id, severity, project });
const ids = (list: Risk[]) => list.map((r) => r.id);

describe("risk filters", () => {
  const all = [risk("a", "low"), risk("b", "urgent"), risk("c", "HIGH", "harbor"), risk("d", "critical"), risk("e", "high")];

  it("sorts by rank, a word outside the levels after low, equal ranks in server order", () => {
    expect(ids(filterRisks(all, { severity: null, project: null }))).toEqual(["d", "c", "e", "a", "b"]);
  });

  it.each([
    ["high matches any case", { severity: "high" as const, project: null }, ["c", "e"]],
    ["low also takes words outside the levels", { severity: "low" as const, project: null }, ["a", "b"]],
    ["a project compares exactly", { severity: null, project: "harbor" }, ["c"]],
  ])("%s", (_name, filter, expected) => {
    expect(ids(filterRisks(all, filter))).toEqual(expected);
  });

  it("shows project chips only for two projects or more", () => {
    expect(riskProjects([risk("a", "low"), risk("b", "low")])).toEqual([]);
    expect(riskProjects(all)).toEqual(["atlas", "harbor"]);
  });
});
