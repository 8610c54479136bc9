// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { ACTIVE_ORG_KEY } from "./storageKeys";
import { EARLY_READ_MS, startEarlyRead, takeEarlyRead } from "./earlyReads";

const T0 = 1_000_000;

describe("early reads", () => {
  afterEach(() => {
    localStorage.clear();
    takeEarlyRead("/a", T0);
  });

  it("gives the started reply to the first taker only, and starts one read for a path however often asked", async () => {
    const read = vi.fn(async (path: string) => ({ path }));
    startEarlyRead("/a", read, T0);
    startEarlyRead("/a", read, T0 + 10);
    expect(read).toHaveBeenCalledTimes(1);
    await expect(takeEarlyRead("/a", T0 + 20)).resolves.toEqual({ path: "/a" });
    expect(takeEarlyRead("/a", T0 + 30)).toBeNull();
    expect(takeEarlyRead("/b", T0 + 30)).toBeNull();
  });

  it.each([
    ["too old", () => takeEarlyRead("/a", T0 + EARLY_READ_MS)],
    ["started for another organisation", () => (localStorage.setItem(ACTIVE_ORG_KEY, "org-2"), takeEarlyRead("/a", T0 + 1))],
  ])("a read that is %s is not taken: the view reads afresh", (_name, take) => {
    startEarlyRead("/a", async () => "old", T0);
    expect(take()).toBeNull();
  });

  it("a failed read fails for its taker, and unhandled nowhere else", async () => {
    startEarlyRead("/a", async () => Promise.reject(new Error("offline")), T0);
    await new Promise((resolve) => setTimeout(resolve, 0));
    await expect(takeEarlyRead("/a", T0 + 1)).rejects.toThrow("offline");
  });
});
