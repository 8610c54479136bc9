import { describe, expect, it } from "vitest";
import { rankCommands, scoreMatch } from "./score";

// The shell's command titles in registration order.
const titles = [
  "Home", "Ask", "Notes", "Lists", "Files", "Meetings", "Plan", "Memory", "Projects", "Reports",
  "Ask qUELVo", "Start a meeting", "New note",
  "Theme · dark", "Theme · light", "Theme · pastel", "Theme · natural",
  "Accent · cyan", "Accent · violet", "Accent · amber", "Accent · lime", "Accent · red",
];
const commands = titles.map((title) => ({ title }));
const ranked = (query: string) => rankCommands(query, commands).map((c) => c.title);

describe("scoreMatch", () => {
  it.each([
    ["no", "Notes", 12.95],
    ["no", "New note", 9.92],
    ["lig", "Theme · light", 16.87],
    ["NO", "notes", 12.95],
  ])("%j against %j scores %d", (query, text, score) => {
    expect(scoreMatch(query, text)).toBeCloseTo(score, 10);
  });

  it.each([
    ["zz", "Notes"],
    ["son", "Notes"],
    ["plan ", "Plan"],
    ["notes!", "Notes"],
  ])("%j does not match %j", (query, text) => {
    expect(scoreMatch(query, text)).toBe(-1);
  });

  it("an empty query scores 0", () => {
    expect(scoreMatch("", "Anything")).toBe(0);
  });
});

describe("rankCommands", () => {
  it("an empty or blank query lists everything in registration order", () => {
    expect(ranked("")).toEqual(titles);
    expect(ranked("   ")).toEqual(titles);
  });

  it("'no' ranks Notes, then New note, then Accent · violet", () => {
    expect(ranked("no").slice(0, 3)).toEqual(["Notes", "New note", "Accent · violet"]);
  });

  it("'th' lists only the themes, shorter titles first", () => {
    expect(ranked("th")).toEqual(["Theme · dark", "Theme · light", "Theme · pastel", "Theme · natural"]);
  });

  it("a trailing blank is a character to match", () => {
    expect(ranked("plan ")).toEqual([]);
    expect(ranked("new ")).toEqual(["New note"]);
  });

  it("nothing matches 'zz'", () => {
    expect(ranked("zz")).toEqual([]);
  });

  it("aliases match like the title and the best score counts", () => {
    const list = [{ title: "Files" }, { title: "Preferences", aliases: ["settings"] }];
    expect(rankCommands("set", list).map((c) => c.title)).toEqual(["Preferences"]);
  });

  it("equal scores keep registration order", () => {
    const list = [{ title: "b-x" }, { title: "a-x" }, { title: "c-x" }];
    expect(rankCommands("x", list).map((c) => c.title)).toEqual(["b-x", "a-x", "c-x"]);
  });
});
