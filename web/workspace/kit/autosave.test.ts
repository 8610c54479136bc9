import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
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
    writes[0].reject(new Error("api 500: down"));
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
