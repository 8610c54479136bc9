import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { announcementOf, createAnnouncementSettler } from "./settledAnnouncement";

const quiet = 1000;
const unsent = "Listening… 1 transcript line not sent yet";

/** Offers each text at its time (ms from the start), runs on to `until`, and gives what was said, with when. */
function run(offers: ReadonlyArray<readonly [number, string]>, until: number): Array<[number, string]> {
  const said: Array<[number, string]> = [];
  const settler = createAnnouncementSettler((text) => said.push([Date.now(), text]), quiet);
  for (const [at, text] of offers) {
    vi.advanceTimersByTime(at - Date.now());
    settler.offer(text);
  }
  vi.advanceTimersByTime(until - Date.now());
  settler.dispose();
  return said;
}

describe("createAnnouncementSettler", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(0);
  });
  afterEach(() => vi.useRealTimers());

  it.each<[string, ReadonlyArray<readonly [number, string]>, number, Array<[number, string]>]>([
    ["a text is said once it has stayed the quiet spell", [[0, "Listening…"]], 5000, [[1000, "Listening…"]]],
    [
      "a status flickering seven times in five seconds is said once, when it settles",
      [[0, "Listening…"], [700, unsent], [1400, "Listening…"], [2100, unsent], [2800, "Listening…"], [3500, unsent], [4200, "Listening…"]],
      8000,
      [[5200, "Listening…"]],
    ],
    [
      "a change that goes back before it settles says nothing",
      [[0, "Listening…"], [3000, unsent], [3500, "Listening…"]],
      9000,
      [[1000, "Listening…"]],
    ],
    [
      "a change that stays is said once; the same text offered again says nothing more",
      [[0, "Listening…"], [2000, unsent], [2500, unsent], [4000, unsent]],
      9000,
      [[1000, "Listening…"], [3000, unsent]],
    ],
    ["surrounding blanks are not a change", [[0, "Loading…"], [2000, "  Loading… "]], 5000, [[1000, "Loading…"]]],
    [
      "an empty text clears at once, so the same answer later is said again",
      [[0, "Answer ready."], [2000, ""], [2300, "Answer ready."]],
      5000,
      [[1000, "Answer ready."], [2000, ""], [3300, "Answer ready."]],
    ],
    ["an empty text before anything was said clears nothing", [[0, ""], [100, "Loading…"], [400, ""]], 5000, []],
  ])("%s", (_name, offers, until, expected) => {
    expect(run(offers, until)).toEqual(expected);
  });

  it("says nothing after dispose", () => {
    const said: string[] = [];
    const settler = createAnnouncementSettler((text) => said.push(text), quiet);
    settler.offer("Loading…");
    settler.dispose();
    vi.advanceTimersByTime(5000);
    expect(said).toEqual([]);
  });
});

describe("announcementOf", () => {
  it.each([
    [["Listening…", ""], "Listening…"],
    [["Listening…", "2 transcript lines not sent yet", " "], "Listening… 2 transcript lines not sent yet"],
    [["", ""], ""],
  ])("%j → %j", (parts, text) => {
    expect(announcementOf(parts)).toBe(text);
  });
});
