import { describe, expect, it } from "vitest";
import { createFrameBatcher } from "./frameBatcher";

/** A frame clock the test advances by hand. */
function frames() {
  const queued: Array<() => void> = [];
  return {
    schedule: (callback: () => void) => void queued.push(callback),
    get waiting() {
      return queued.length;
    },
    run: () => queued.splice(0).forEach((callback) => callback()),
  };
}

function batcher() {
  const clock = frames();
  const applied: string[][] = [];
  const b = createFrameBatcher<string>((pieces) => applied.push(pieces), clock.schedule);
  return { b, clock, applied };
}

describe("frame batcher", () => {
  it("pieces pushed within one frame are handed over once, in order", () => {
    const { b, clock, applied } = batcher();
    b.push("a");
    b.push("b");
    b.push("c");
    expect(clock.waiting).toBe(1);
    expect(applied).toEqual([]);
    clock.run();
    b.push("d");
    clock.run();
    expect(applied).toEqual([["a", "b", "c"], ["d"]]);
  });

  it("flush hands over at once and the frame that follows has nothing to add", () => {
    const { b, clock, applied } = batcher();
    b.push("a");
    b.flush();
    expect(applied).toEqual([["a"]]);
    clock.run();
    b.flush();
    expect(applied).toEqual([["a"]]);
    b.push("b");
    expect(clock.waiting).toBe(1);
  });

  it("after dispose nothing more arrives, even from a frame already asked for", () => {
    const { b, clock, applied } = batcher();
    b.push("kept");
    b.flush();
    b.push("dropped");
    b.dispose();
    b.push("late");
    clock.run();
    b.flush();
    expect(applied).toEqual([["kept"]]);
  });
});
