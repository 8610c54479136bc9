import { describe, expect, it } from "vitest";
import { failed, failureText, loading, mapLoaded, ready, settle, valueOr } from "./loaded";

describe("Loaded", () => {
  it.each([
    ["a value", () => Promise.resolve([]), ready([])],
    ["a rejection", () => Promise.reject(new Error("api 500: down")), failed("api 500: down")],
    ["a throw before any promise", () => { throw new Error("bad path"); }, failed("bad path")],
    ["a rejection without text", () => Promise.reject(new Error("")), failed("Something went wrong.")],
    ["a rejection with a string", () => Promise.reject("offline"), failed("offline")],
  ])("settle turns %s into a state and never rejects", async (_name, work, expected) => {
    expect(await settle(work as () => Promise<unknown>)).toEqual(expected);
  });

  it("an empty ready value is not a failure", () => {
    expect(valueOr(ready([] as number[]), [1])).toEqual([]);
    expect(valueOr(failed("x"), [1])).toEqual([1]);
    expect(valueOr(loading as typeof loading, 7)).toBe(7);
  });

  it("mapLoaded changes only ready values", () => {
    expect(mapLoaded(ready(2), (n) => n * 3)).toEqual(ready(6));
    expect(mapLoaded(failed("gone"), (n: number) => n * 3)).toEqual(failed("gone"));
    expect(mapLoaded(loading, (n: number) => n * 3)).toBe(loading);
  });

  it.each([[new Error("  "), "Something went wrong."], [42, "Something went wrong."], [null, "Something went wrong."]])(
    "failureText(%o) is never empty",
    (error, text) => {
      expect(failureText(error)).toBe(text);
    },
  );
});
