import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createViewToast } from "./viewToast";

describe("createViewToast", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("a newer message replaces the text, and the earlier timer still clears what is shown", () => {
    const toast = createViewToast({ lifetimeMs: 1800 });
    toast.show("Deleted");
    vi.advanceTimersByTime(1000);
    toast.show("Delete failed");
    expect(toast.text.value).toBe("Delete failed");
    vi.advanceTimersByTime(800);
    expect(toast.text.value).toBe("");
  });

  it("with eachKeepsItsTime a newer message stays its whole time", () => {
    const toast = createViewToast({ lifetimeMs: 1800, eachKeepsItsTime: true });
    toast.show("Delete failed");
    vi.advanceTimersByTime(1700);
    toast.show("Note deleted");
    vi.advanceTimersByTime(1799);
    expect(toast.text.value).toBe("Note deleted");
    vi.advanceTimersByTime(1);
    expect(toast.text.value).toBe("");
  });

  it("clears nothing after it is disposed", () => {
    const toast = createViewToast({ lifetimeMs: 1800 });
    toast.show("Saved");
    toast.dispose();
    vi.advanceTimersByTime(5000);
    expect(toast.text.value).toBe("Saved");
  });
});
