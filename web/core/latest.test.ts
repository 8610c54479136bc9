import { describe, expect, it } from "vitest";
import { latestOnly } from "./latest";

describe("latestOnly", () => {
  it("only the newest request stays current, whatever order the replies come in", async () => {
    const latest = latestOnly();
    const applied: string[] = [];
    const load = async (name: string, delay: number) => {
      const current = latest.begin();
      await new Promise((r) => setTimeout(r, delay));
      if (current()) applied.push(name);
    };
    await Promise.all([load("slow first", 20), load("fast second", 1), load("third", 10)]);
    expect(applied).toEqual(["third"]);
  });

  it("drop makes every open request stale; the next begin is current again", () => {
    const latest = latestOnly();
    const first = latest.begin();
    latest.drop();
    expect(first()).toBe(false);
    const next = latest.begin();
    expect(next()).toBe(true);
    expect(first()).toBe(false);
  });

  it("two guards do not share their count", () => {
    const a = latestOnly();
    const b = latestOnly();
    const current = a.begin();
    b.begin();
    b.drop();
    expect(current()).toBe(true);
  });
});
