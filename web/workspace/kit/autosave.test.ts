import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "../../core/api";
import { createAutosave } from "./autosave";

interface PendingWrite {
  text: string;
  resolve: () => void;
  reject: (e: unknown) => void;
}

/** A write whose completion the test decides. */
function controlledWrite() {
  const writes: PendingWrite[] = [];
  const write = vi.fn(
    (text: string) => new Promise<void>((resolve, reject) => writes.push({ text, resolve, reject })),
  );
  return { write, writes };
}

const settle = () => vi.advanceTimersByTimeAsync(0);

describe("createAutosave", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("builds text given as a function once, when the write happens, from the latest change", async () => {
    const { write, writes } = controlledWrite();
    const save = createAutosave({ write, delayMs: 900 });
    const first = vi.fn(() => "first");
    const second = vi.fn(() => "second");
    save.change(first);
    save.change(second);
    await vi.advanceTimersByTimeAsync(900);
    expect([first.mock.calls.length, second.mock.calls.length]).toEqual([0, 1]);
    expect(writes.map((w) => w.text)).toEqual(["second"]);
  });

  it("writes only when the quiet period ends, with the latest text", async () => {
    const { write, writes } = controlledWrite();
    const save = createAutosave({ write, delayMs: 900 });
    save.change("a");
    await vi.advanceTimersByTimeAsync(800);
    save.change("ab");
    await vi.advanceTimersByTimeAsync(899);
    expect(write).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(writes.map((w) => w.text)).toEqual(["ab"]);
    expect(save.state.value).toBe("saving");
    writes[0].resolve();
    await settle();
    expect(save.state.value).toBe("saved");
    await vi.advanceTimersByTimeAsync(1500);
    expect(save.state.value).toBe("idle");
  });

  it("two edits during one write give exactly one more write, carrying the latest text", async () => {
    const { write, writes } = controlledWrite();
    const save = createAutosave({ write, delayMs: 900 });
    save.change("v1");
    await vi.advanceTimersByTimeAsync(900);
    save.change("v2");
    await vi.advanceTimersByTimeAsync(900);
    save.change("v3");
    await vi.advanceTimersByTimeAsync(900);
    expect(writes).toHaveLength(1);
    writes[0].resolve();
    await settle();
    expect(writes.map((w) => w.text)).toEqual(["v1", "v3"]);
    // The older text was written, the newer is still on its way: not "saved" yet.
    expect(save.state.value).toBe("saving");
    writes[1].resolve();
    await settle();
    expect(save.state.value).toBe("saved");
    await vi.advanceTimersByTimeAsync(5000);
    expect(writes).toHaveLength(2);
  });

  it("an edit after a write started but before its timer ran is not shown as saved", async () => {
    const { write, writes } = controlledWrite();
    const save = createAutosave({ write, delayMs: 900 });
    save.change("v1");
    await vi.advanceTimersByTimeAsync(900);
    save.change("v2");
    writes[0].resolve();
    await settle();
    expect(save.state.value).toBe("idle");
    await vi.advanceTimersByTimeAsync(900);
    expect(writes.map((w) => w.text)).toEqual(["v1", "v2"]);
  });

  it("never writes while the read has failed", async () => {
    const { write } = controlledWrite();
    const save = createAutosave({ write, delayMs: 900, canWrite: () => false });
    save.change("typed over a note that never loaded");
    await vi.advanceTimersByTimeAsync(5000);
    await save.flush();
    await save.dispose();
    expect(write).not.toHaveBeenCalled();
  });

  it("leaving flushes a pending change at once", async () => {
    const { write, writes } = controlledWrite();
    const save = createAutosave({ write, delayMs: 900 });
    save.change("last words");
    const done = save.dispose();
    expect(writes.map((w) => w.text)).toEqual(["last words"]);
    writes[0].resolve();
    await done;
    save.change("after dispose");
    await vi.advanceTimersByTimeAsync(5000);
    expect(write).toHaveBeenCalledTimes(1);
  });

  it("a failed write shows the error, keeps the text pending and is written with the next change", async () => {
    const { write, writes } = controlledWrite();
    const onError = vi.fn();
    const save = createAutosave({ write, delayMs: 900, onError });
    save.change("v1");
    await vi.advanceTimersByTimeAsync(900);
    // A refusal that a retry could not change: nothing goes out until the person changes the text.
    writes[0].reject(new ApiError(403, "forbidden"));
    await settle();
    expect(save.state.value).toBe("error");
    expect(onError).toHaveBeenCalledTimes(1);
    expect(save.pending()).toBe(true);
    await vi.advanceTimersByTimeAsync(5000);
    expect(writes).toHaveLength(1);
    save.change("v2");
    await vi.advanceTimersByTimeAsync(900);
    expect(writes.map((w) => w.text)).toEqual(["v1", "v2"]);
  });

  it("keeps the latest text once after the change is drawn, and at once when a write starts or the page hides", async () => {
    const { write, writes } = controlledWrite();
    const keep = vi.fn();
    const save = createAutosave({ write, delayMs: 900, keep });
    save.change("a");
    save.change("ab");
    expect(keep).not.toHaveBeenCalled();
    await settle();
    expect(keep.mock.calls).toEqual([["ab"]]);

    save.change("abc");
    save.keepNow();
    expect(keep.mock.calls.at(-1)).toEqual(["abc"]);
    await settle();
    expect(keep).toHaveBeenCalledTimes(2);

    save.change("abcd");
    const flushed = save.flush();
    expect(keep.mock.calls.at(-1)).toEqual(["abcd"]);
    expect(writes.map((w) => w.text)).toEqual(["abcd"]);
    writes[0].resolve();
    await flushed;
    await vi.advanceTimersByTimeAsync(5000);
    expect(keep).toHaveBeenCalledTimes(3);
  });
});

describe("createAutosave retries a failed save while the editor is open", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  /** An autosave over a service the test can fail, with its own source of "online" and "focus". */
  function failingService() {
    const { write, writes } = controlledWrite();
    const events = new EventTarget();
    const onError = vi.fn();
    const save = createAutosave({ write, delayMs: 900, events, onError });
    /** Types `text`, lets the quiet period pass and fails that write with `error`. */
    const failFirst = async (text: string, error: unknown) => {
      save.change(text);
      await vi.advanceTimersByTimeAsync(900);
      writes.at(-1)!.reject(error);
      await settle();
    };
    return { save, writes, events, failFirst, onError };
  }

  it("after a 503 the latest text is sent once more, 2 s later, and the state follows: error, saving, saved", async () => {
    const { save, writes, failFirst } = failingService();
    save.change("draft");
    await failFirst("draft, then more", new ApiError(503, "unavailable"));
    expect(save.state.value).toBe("error");
    await vi.advanceTimersByTimeAsync(1999);
    expect(writes).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(writes.map((w) => w.text)).toEqual(["draft, then more", "draft, then more"]);
    expect(save.state.value).toBe("saving");
    writes[1]!.resolve();
    await settle();
    expect(save.state.value).toBe("saved");
    await vi.advanceTimersByTimeAsync(120_000);
    expect(writes).toHaveLength(2);
  });

  it("the pauses double while the service keeps failing, up to a cap; only the first failure is announced", async () => {
    const { writes, failFirst, onError } = failingService();
    await failFirst("t", new TypeError("Failed to fetch"));
    const sentAt: number[] = [];
    for (let i = 0; i < 6; i++) {
      const before = writes.length;
      const start = Date.now();
      while (writes.length === before) await vi.advanceTimersByTimeAsync(500);
      sentAt.push(Date.now() - start);
      writes.at(-1)!.reject(new ApiError(502, "bad gateway"));
      await settle();
    }
    expect(sentAt).toEqual([2_000, 4_000, 8_000, 16_000, 30_000, 30_000]);
    expect(onError).toHaveBeenCalledTimes(1);
  });

  it.each(["online", "focus"])("the window's %s event retries at once, and never starts a second save while one is out", async (name) => {
    const { save, writes, events, failFirst } = failingService();
    await failFirst("typed", new TypeError("Failed to fetch"));
    events.dispatchEvent(new Event(name));
    await settle();
    expect(writes.map((w) => w.text)).toEqual(["typed", "typed"]);
    events.dispatchEvent(new Event("online"));
    events.dispatchEvent(new Event("focus"));
    await vi.advanceTimersByTimeAsync(10_000);
    expect(writes).toHaveLength(2);
    writes[1]!.resolve();
    await settle();
    expect(save.state.value).toBe("saved");
  });

  it.each([
    ["403", 1, new ApiError(403, "forbidden")],
    ["404", 1, new ApiError(404, "gone")],
    ["409", 1, new ApiError(409, "conflict")],
    ["429", 2, new ApiError(429, "slow down")],
    ["500", 2, new ApiError(500, "oops")],
    ["a cut connection", 2, new TypeError("Failed to fetch")],
  ])("after %s the save is tried %d time(s) in all", async (_name, tries, error) => {
    const { writes, events, failFirst } = failingService();
    await failFirst("x", error);
    events.dispatchEvent(new Event("online"));
    await vi.advanceTimersByTimeAsync(2_000);
    expect(writes).toHaveLength(tries);
  });

  it("dispose stops retrying: its own last try aside, nothing more is sent", async () => {
    const { save, writes, events, failFirst } = failingService();
    await failFirst("kept", new ApiError(503, "unavailable"));
    const disposed = save.dispose();
    await settle();
    expect(writes).toHaveLength(2);
    writes[1]!.reject(new ApiError(503, "unavailable"));
    await disposed;
    events.dispatchEvent(new Event("online"));
    await vi.advanceTimersByTimeAsync(120_000);
    expect(writes).toHaveLength(2);
    expect(save.failed()).toBe(true);
  });

  it("a failed text the editor dropped for the service's text (it went to a conflict copy) is not tried again, and the error no longer shows", async () => {
    const { save, writes, events, failFirst } = failingService();
    await failFirst("made on the old text", new ApiError(503, "unavailable"));
    save.replaced("the other device's text");
    expect(save.state.value).toBe("saved");
    expect(save.failed()).toBe(false);
    expect(save.pending()).toBe(false);
    events.dispatchEvent(new Event("online"));
    await vi.advanceTimersByTimeAsync(120_000);
    expect(writes).toHaveLength(1);
    save.change("the other device's text, and mine");
    await vi.advanceTimersByTimeAsync(900);
    expect(writes.map((w) => w.text)).toEqual(["made on the old text", "the other device's text, and mine"]);
  });
});
