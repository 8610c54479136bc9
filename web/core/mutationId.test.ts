import { describe, expect, it, vi } from "vitest";
import { formatMutationId, newMutationId } from "./mutationId";

const LAYOUT = /^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}$/;

describe("mutation ids", () => {
  it("lays out time and random digits as 8-4-4-4-12 with a 7 leading the third group", () => {
    const bytes = Uint8Array.from([0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0xfe, 0xdc]);
    // random hex 0123456789abcdeffedc: groups take [0,3) [3,7) [7,19); the last digit is unused
    expect(formatMutationId(0x18c_0000_0001, bytes)).toBe("018c0000-0001-7012-3456-789abcdeffed");
    expect(formatMutationId(0, new Uint8Array(10))).toBe("00000000-0000-7000-0000-000000000000");
  });

  it("starts with the current millisecond time and is fresh each call", () => {
    const now = Date.now();
    vi.useFakeTimers({ now, toFake: ["Date"] });
    try {
      const id = newMutationId();
      expect(id).toHaveLength(36);
      expect(id).toMatch(LAYOUT);
      expect(parseInt(id.slice(0, 13).replace("-", ""), 16)).toBe(now);
      expect(newMutationId()).not.toBe(id);
    } finally {
      vi.useRealTimers();
    }
  });

  it("sorts ids of later milliseconds after earlier ones as text", () => {
    const times = [0, 1, 15, 16, 255, 256, 0xffff_ffff, 0x1_0000_0000, Date.UTC(2026, 0, 1), Date.UTC(2099, 11, 31)];
    const high = new Uint8Array(10).fill(0xff);
    const low = new Uint8Array(10);
    for (let i = 1; i < times.length; i++) {
      // even the largest random part of the earlier time sorts before the smallest of the later
      expect(formatMutationId(times[i - 1]!, high) < formatMutationId(times[i]!, low)).toBe(true);
    }
  });
});
