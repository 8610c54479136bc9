import { describe, expect, it } from "vitest";
import { extractTags, extractWikiLinks, isNoteFile, noteName } from "./wikiLinks";

describe("noteName", () => {
  it.each([
    ["notes/plan/Alpha.md", "Alpha"],
    ["Beta.MD", "Beta"],
    ["notes/readme.markdown", "readme.markdown"],
    ["notes/a.md.md", "a.md"],
    ["solo", "solo"],
  ])("%j → %j", (path, name) => expect(noteName(path)).toBe(name));
});

describe("extractWikiLinks", () => {
  it.each([
    ["[[Alpha]] and [[ Alpha ]] and [[alpha|the first]] and [[ALPHA#Goals]]", ["alpha"]],
    ["[[]] and [[ ]] and [[|x]]", []],
    ["[[Beta]] [[Alpha]] [[beta]]", ["beta", "alpha"]],
    ["[[broken\nlink]] [[ok]]", ["ok"]],
    ["[[a]b]]", []],
  ])("%j → %j", (text, links) => expect(extractWikiLinks(text)).toEqual(links));
});

describe("extractTags", () => {
  it.each([
    ["#start of text", ["start"]],
    ["see (#paren-tag) here", ["paren-tag"]],
    ["# Heading\nword#inside and #x_1 #x_1", ["x_1"]],
    ["\n#line-start and\t#tab", ["line-start", "tab"]],
    ["#Case #case", ["Case", "case"]],
    ["ends with #", []],
  ])("%j → %j", (text, tags) => expect(extractTags(text)).toEqual(tags));
});

describe("isNoteFile", () => {
  it.each([
    ["a.md", true],
    ["A.MD", true],
    ["call-transcript.md", false],
    ["Call-TRANSCRIPT.MD", false],
    ["a.txt", false],
  ])("%j → %j", (name, expected) => expect(isNoteFile(name)).toBe(expected));
});

/** A small deterministic generator so a failure can be replayed. */
function rng(seed: number) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

const NAME_CHARS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -_.é";

describe("round trips over generated names", () => {
  it("a note's name survives being linked in every form and being saved under a folder", () => {
    const next = rng(42);
    const pick = (chars: string) => chars[Math.floor(next() * chars.length)];
    for (let round = 0; round < 300; round++) {
      const names = Array.from({ length: 1 + Math.floor(next() * 4) }, () => {
        let name = "";
        const length = 1 + Math.floor(next() * 12);
        for (let i = 0; i < length; i++) name += pick(NAME_CHARS);
        return name.trim() || "x";
      });
      const forms = (n: string) => [`[[${n}]]`, `[[ ${n} ]]`, `[[${n}|alias]]`, `[[${n.toUpperCase()}#part]]`];
      const text = names.flatMap((n) => forms(n)).join(" filler ");
      const expected = [...new Set(names.map((n) => n.toLowerCase()))];
      expect(extractWikiLinks(text)).toEqual(expected);
      for (const n of names) expect(noteName(`notes/sub/${n}.md`)).toBe(n);
    }
  });

  it("tags written after white space come back as written, in order, once each", () => {
    const next = rng(7);
    const TAG_CHARS = "abcXYZ019_-";
    for (let round = 0; round < 300; round++) {
      const tags = Array.from({ length: 1 + Math.floor(next() * 5) }, () => {
        let tag = "";
        const length = 1 + Math.floor(next() * 8);
        for (let i = 0; i < length; i++) tag += TAG_CHARS[Math.floor(next() * TAG_CHARS.length)];
        return tag;
      });
      const separators = [" ", "\n", "\t", " ("];
      const text = tags.map((t, i) => `${separators[i % separators.length]}#${t}`).join(" word");
      expect(extractTags(text)).toEqual([...new Set(tags)]);
    }
  });
});
