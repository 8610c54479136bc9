import { beforeEach, describe, expect, it, vi } from "vitest";

type Deferred<T> = { promise: Promise<T>; resolve: (v: T) => void };
const deferred = <T,>(): Deferred<T> => {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
};
const sessionReplies = new Map<string, Deferred<unknown[] | null>>();
let risksReply: unknown[] | null = [];

// null stands for a failed read.
const loaded = (reply: unknown) => (reply === null ? { state: "failed", message: "down" } : { state: "ready", value: reply });

vi.mock("../home/loaders", () => ({
  fetchNextSteps: async () => loaded({ count: 0, groups: [{ items: [1, 2] }, { steps: [1] }] }),
  fetchRisks: async () => loaded(risksReply),
  fetchSessions: (_scope: string, project: string) => {
    const d = deferred<unknown[] | null>();
    sessionReplies.set(project, d);
    return d.promise.then(loaded);
  },
}));

import { focusedProjectId } from "../projectFocus";
import { loadProjectCounts, projectCounts } from "./stores";

beforeEach(() => {
  sessionReplies.clear();
  risksReply = [{}, {}];
  focusedProjectId.value = "";
});

describe("project counts", () => {
  it("counts next steps by groups, risks and the focused project's sessions", async () => {
    const load = loadProjectCounts("");
    expect(projectCounts.value).toBeNull();
    sessionReplies.get("")!.resolve([{}]);
    await load;
    expect(projectCounts.value).toEqual({ nextSteps: 3, risks: 2, sessions: 1 });
  });

  it("drops the reply of a focus that is no longer current", async () => {
    focusedProjectId.value = "alpha";
    const first = loadProjectCounts("alpha");
    focusedProjectId.value = "beta";
    const second = loadProjectCounts("beta");
    sessionReplies.get("beta")!.resolve([{}, {}, {}]);
    await second;
    sessionReplies.get("alpha")!.resolve([{}]);
    await first;
    expect(projectCounts.value).toEqual({ nextSteps: 3, risks: 2, sessions: 3 });
  });

  it("one failed read zeroes all three counts", async () => {
    risksReply = null;
    const load = loadProjectCounts("");
    sessionReplies.get("")!.resolve([{}]);
    await load;
    expect(projectCounts.value).toEqual({ nextSteps: 0, risks: 0, sessions: 0 });
  });
});
