import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { showToast, toastText } from "./toast";

describe("showToast", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("a second toast restarts the full lifetime", () => {
    showToast("first");
    vi.advanceTimersByTime(2000);
    showToast("second");
    vi.advanceTimersByTime(2399);
    expect(toastText.value).toBe("second");
    vi.advanceTimersByTime(1);
    expect(toastText.value).toBe("");
  });
});
