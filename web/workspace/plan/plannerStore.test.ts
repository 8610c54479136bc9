import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createPlannerStore, type PlannerDeps } from "./plannerStore";
import { deferred, flushMicrotasks as flush, type Deferred } from "../testing";
import { ENDPOINT, fakeTextService, memoryWindow, type FakeTextService } from "../kit/durableTesting";
import { pageReports } from "../../core/outboxReplay";

/** The texts sent with the page as it went away, newest last. */
const leaveWrites = vi.hoisted(() => [] as string[]);

vi.mock("../../core/api", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../core/api")>()),
  prepareLeaveWrites: async () => undefined,
  sendOnLeave: (_method: string, _path: string, body: string) => {
    leaveWrites.push(body);
    return true;
  },
}));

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

describe("planner pages kept through a reload", () => {
  beforeEach(() => {
    leaveWrites.length = 0;
    vi.stubGlobal("window", memoryWindow());
  });
  afterEach(() => vi.unstubAllGlobals());

  const OLD = "# Plan — d\n\n- [ ] Existing\n";
  const NEW = `${OLD}- [ ] Added\n`;

  /** The Plan opened on one page of the service, writing through the durable path. */
  async function plan(service: FakeTextService) {
    const onConflict = vi.fn();
    const store = createPlannerStore({
      read: async () => service.text,
      write: async () => Promise.reject(new Error("writes go through the durable path")),
      durable: () => service.writer(),
      onConflict,
    });
    const page = store.page("d");
    await page.load();
    return { store, page, onConflict };
  }

  // The page goes away while its write is out; the write fails with it. The leave request,
  // or the aborted write itself, may or may not have reached the service.
  it.each([
    { name: "the leave request landed", landed: (service: FakeTextService) => (service.text = leaveWrites.at(-1)!) },
    { name: "the aborted write landed", landed: (service: FakeTextService) => service.outgoing[0]!.landUnanswered() },
    { name: "nothing landed", landed: (service: FakeTextService) => service.outgoing[0]!.lose() },
  ])("a task added right before a reload ($name) is on the page after it, with no copy", async ({ landed }) => {
    const service = fakeTextService(OLD, { hold: true });
    const before = await plan(service);
    const added = before.page.edit((text) => `${text}- [ ] Added\n`, { revert: true });
    await flush();
    before.store.leavePage();
    landed(service);
    service.outgoing[0]?.lose();
    expect(await added).toBe("failed");

    service.hold = false;
    const after = await plan(service);
    await flush();
    expect(service.text).toBe(NEW);
    expect(shown(after.page.state.value)).toBe(NEW);
    expect(service.copies).toEqual([]);
    expect(after.onConflict).not.toHaveBeenCalled();
  });

  it("a task the outbox kept in a copy (the page changed elsewhere while offline) shows the other text and says where, until the Plan closes; another tab is not told its text is there", async () => {
    const service = fakeTextService(OLD);
    const { store, page, onConflict } = await plan(service);
    const other = await plan(service);
    service.hold = true;
    const added = page.edit((text) => `${text}- [ ] Added\n`, { revert: true });
    await flush();
    service.outgoing[0]!.queue();
    expect(await added).toBe("saved");
    const THEIRS = `${OLD}- [ ] From the phone\n`;
    const replayCopied = () => pageReports.copied!({ endpoint: ENDPOINT, mutationId: "m", text: NEW, theirs: THEIRS, copy: "planner/d-conflict.md" });
    replayCopied();
    expect(shown(page.state.value)).toBe(THEIRS);
    expect(onConflict).toHaveBeenCalledWith("Changed elsewhere — kept both: yours is in planner/d-conflict.md");
    expect(shown(other.page.state.value)).toBe(OLD);
    expect(other.onConflict).not.toHaveBeenCalled();
    store.dispose();
    replayCopied();
    expect(onConflict).toHaveBeenCalledTimes(1);
  });

  it("a task added in another tab is not overwritten: this tab's page goes to a copy and the page shows the other", async () => {
    const service = fakeTextService(OLD);
    const mine = await plan(service);
    const theirs = await plan(service);
    expect(await theirs.page.edit((text) => `${text}- [ ] From A\n`, { revert: true })).toBe("saved");
    expect(await mine.page.edit((text) => `${text}- [ ] From B\n`, { revert: true })).toBe("conflict");
    expect(service.text).toBe(`${OLD}- [ ] From A\n`);
    expect(service.copies).toEqual([`${OLD}- [ ] From B\n`]);
    expect(shown(mine.page.state.value)).toBe(`${OLD}- [ ] From A\n`);
    expect(mine.onConflict).toHaveBeenCalledWith("Changed elsewhere — kept both: yours is in page-conflict.md");
  });

  it("a change queued behind a write that finds the page changed elsewhere goes to the same copy, never over the other text; a change made afterwards is written", async () => {
    const service = fakeTextService(OLD);
    const { page, onConflict } = await plan(service);
    const THEIRS = `${OLD}- [ ] From the phone\n`;
    service.text = THEIRS;
    const first = page.edit((text) => `${text}- [ ] B\n`, { revert: true });
    const second = page.edit((text) => `${text}- [ ] C\n`, { revert: true });
    expect([await first, await second]).toEqual(["conflict", "conflict"]);
    expect(service.text).toBe(THEIRS);
    expect(service.copies).toEqual([`${OLD}- [ ] B\n- [ ] C\n`]);
    expect(shown(page.state.value)).toBe(THEIRS);
    expect(onConflict).toHaveBeenCalledTimes(1);

    expect(await page.edit((text) => `${text}- [ ] D\n`, { revert: true })).toBe("saved");
    expect(service.text).toBe(`${THEIRS}- [ ] D\n`);
    expect(service.copies).toHaveLength(1);
    expect(shown((await plan(service)).page.state.value)).toBe(`${THEIRS}- [ ] D\n`);
  });
});
