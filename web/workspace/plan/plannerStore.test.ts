import { describe, expect, it } from "vitest";
import { createPlannerStore, type PlannerDeps } from "./plannerStore";
import { deferred, flushMicrotasks as flush, type Deferred } from "../testing";

/** Reads answer at once with `text`; writes wait until the test settles them, one record per write. */
function slowWrites(text = "a\n") {
  const writes: Array<{ text: string; settle: Deferred<void> }> = [];
  const deps: PlannerDeps = {
    read: async () => text,
    write: (_date, written) => {
      const settle = deferred<void>();
      writes.push({ text: written, settle });
      return settle.promise;
    },
  };
  return { deps, writes };
}

const shown = (state: { state: string; value?: string }) => (state.state === "ready" ? state.value : state.state);
const add = (line: string) => (text: string) => `${text}${line}\n`;

describe("planner pages", () => {
  it("writes of one date go out one at a time, in order", async () => {
    const { deps, writes } = slowWrites();
    const page = createPlannerStore(deps).page("2026-12-14");
    await page.load();
    const first = page.edit(add("b"), { revert: true });
    const second = page.edit(add("c"), { revert: true });
    await flush();
    expect(writes.map((w) => w.text)).toEqual(["a\nb\n"]);
    writes[0]!.settle.resolve();
    await first;
    await flush();
    expect(writes.map((w) => w.text)).toEqual(["a\nb\n", "a\nb\nc\n"]);
    writes[1]!.settle.resolve();
    expect(await second).toBe("saved");
  });

  it("a failure reverts to the last saved text only when no newer change exists", async () => {
    const { deps, writes } = slowWrites();
    const page = createPlannerStore(deps).page("d");
    await page.load();
    const first = page.edit(add("b"), { revert: true });
    const second = page.edit(add("c"), { revert: true });
    await flush();
    writes[0]!.settle.reject(new Error("x"));
    expect(await first).toBe("failed");
    expect(shown(page.state.value)).toBe("a\nb\nc\n");
    await flush();
    writes[1]!.settle.reject(new Error("x"));
    expect(await second).toBe("failed");
    expect(shown(page.state.value)).toBe("a\n");
  });

  it("without revert the local text stays after a failure", async () => {
    const { deps, writes } = slowWrites();
    const page = createPlannerStore(deps).page("d");
    await page.load();
    const edit = page.edit(add("b"), { revert: false });
    await flush();
    writes[0]!.settle.reject(new Error("x"));
    await edit;
    expect(shown(page.state.value)).toBe("a\nb\n");
  });

  it("a read answering after a change is dropped", async () => {
    const reads = [deferred<string>(), deferred<string>()];
    let call = 0;
    const page = createPlannerStore({ read: () => reads[call++]!.promise, write: async () => undefined }).page("d");
    const first = page.load();
    reads[0]!.resolve("a\n");
    await first;
    const again = page.load();
    await page.edit(add("b"), { revert: true });
    reads[1]!.resolve("stale\n");
    await again;
    expect(shown(page.state.value)).toBe("a\nb\n");
  });

  it("a change made while the page is first read waits for the read and applies to its text", async () => {
    const read = deferred<string>();
    const written: string[] = [];
    const page = createPlannerStore({ read: () => read.promise, write: async (_date, text) => void written.push(text) }).page("d");
    const loaded = page.load();
    const edit = page.edit(add("b"), { revert: true });
    await flush();
    expect(written).toEqual([]);
    read.resolve("a\n");
    await loaded;
    expect(await edit).toBe("saved");
    expect(written).toEqual(["a\nb\n"]);
    expect(shown(page.state.value)).toBe("a\nb\n");
  });

  it("a change made before any read, or while a first read fails, takes nothing", async () => {
    const page = createPlannerStore({ read: async () => Promise.reject(new Error("down")), write: async () => undefined }).page("d");
    expect(await page.edit(add("b"), { revert: true })).toBe("unavailable");
    const loaded = page.load();
    expect(await page.edit(add("b"), { revert: true })).toBe("unavailable");
    expect(await loaded).toBe(false);
  });

  it("a page whose read failed takes no change and writes nothing", async () => {
    let writes = 0;
    const page = createPlannerStore({ read: async () => Promise.reject(new Error("down")), write: async () => void writes++ }).page("d");
    expect(await page.load()).toBe(false);
    expect(page.state.value).toEqual({ state: "failed", message: "down" });
    expect(await page.edit(add("b"), { revert: true })).toBe("unavailable");
    expect(writes).toBe(0);
  });

  it("one page per date", () => {
    const store = createPlannerStore(slowWrites().deps);
    expect(store.page("d")).toBe(store.page("d"));
    expect(store.page("d")).not.toBe(store.page("e"));
  });
});
