// What `make run` does about a data folder a service may already use.
import { describe, expect, it } from "vitest";
import { planRun, type RunningFacts, type RunPlan } from "./runningService";

const holder = { pid: 4242, start: "123", boot: "b" };

describe("planRun", () => {
  const cases: Array<[string, RunningFacts, RunPlan["kind"]]> = [
    ["no running service", { holder: null, port: null, answers: false }, "start"],
    ["a service answering on the desktop's port", { holder, port: 8787, answers: true }, "reuse"],
    ["a service that has not begun to listen", { holder, port: null, answers: false }, "wait"],
    ["a service that does not answer yet", { holder, port: 8787, answers: false }, "wait"],
    ["a service on another port", { holder, port: 9000, answers: true }, "refuse"],
  ];
  it.each(cases)("%s: %s", (_name, facts, kind) => {
    const plan = planRun(facts, 8787, "/data");
    expect(plan.kind).toBe(kind);
    if (plan.kind === "reuse") expect(plan).toEqual({ kind: "reuse", url: "http://m.localhost:8787/", pid: 4242 });
    if (plan.kind === "refuse") expect(plan.reason).toMatch(/process 4242\) is using \/data on port 9000, and the desktop talks to port 8787/);
  });
});
