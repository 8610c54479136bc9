import { describe, expect, it } from "vitest";
import { createSessionsStore, sessionDetailPath } from "./sessionsStore";
import { deferred } from "../testing";

/** A getJson whose replies the test settles by path. */
function pendingGets() {
  const waiting = new Map<string, ReturnType<typeof deferred<unknown>>>();
  const getJson = (path: string) => {
    const answer = deferred();
    waiting.set(path, answer);
    return answer.promise;
  };
  return { getJson, answer: (path: string) => waiting.get(path)! };
}

describe("sessions store", () => {
  it("a list reply for a scope no longer shown is dropped", async () => {
    const gets = pendingGets();
    const store = createSessionsStore(gets.getJson);
    const mine = store.loadScope("user");
    const org = store.loadScope("org");
    gets.answer("/api/mobile/sessions?scope=org").resolve({ sessions: [{ id: "org-1" }] });
    await org;
    gets.answer("/api/mobile/sessions").resolve({ sessions: [{ id: "mine-1" }] });
    await mine;
    expect(store.sessions.value).toEqual({ state: "ready", value: [{ id: "org-1" }] });
  });

  it("a detail reply for a selection no longer current is dropped, and a failure reads as no messages", async () => {
    const gets = pendingGets();
    const store = createSessionsStore(gets.getJson);
    const first = store.loadDetail({ id: "a" });
    const second = store.loadDetail({ id: "b", rollup: "week" });
    gets.answer("/api/mobile/sessions/b?rollup=week").reject(new Error("down"));
    await second;
    gets.answer("/api/mobile/sessions/a").resolve({ messages: [{ role: "user", content: "late" }] });
    await first;
    expect(store.detail.value).toEqual({ state: "ready", value: [] });
  });

  it("passes the rollup back and reads text and time under either name", async () => {
    expect(sessionDetailPath({ id: "a b", rollup: "w/1" })).toBe("/api/mobile/sessions/a%20b?rollup=w%2F1");
    const store = createSessionsStore(async () => ({ messages: [{ role: "user", content: "hi", timestamp: "t" }, { text: "x", ts: "u" }] }));
    await store.loadDetail({ id: "a" });
    expect(store.detail.value).toEqual({ state: "ready", value: [{ role: "user", text: "hi", ts: "t" }, { role: "", text: "x", ts: "u" }] });
  });
});
