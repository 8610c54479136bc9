import fc from "fast-check";
import { describe, expect, it } from "vitest";
import {
  appendChecklistItem, appendRawLine, insertLine, lineAt, moveLine, nextChecklistLine, parseChecklist,
  plannerTemplate, removeLine, setChecklistLine, swapLines,
} from "./plannerPage";

// Page texts made of checklist lines, headings, blanks and odd lines, so the properties meet every kind of line.
const pageLine = fc.oneof(
  fc.tuple(fc.constantFrom("- ", "* ", "  - ", "-  "), fc.constantFrom("[ ]", "[x]", "[X]"), fc.string({ maxLength: 12 })).map(([d, b, t]) => `${d}${b} ${t.replace(/\n/g, "")}`),
  fc.constantFrom("# Plan — 2026-12-14", "", "plain text", "-[ ] no space", "- [ ] carriage\r"),
  fc.string({ maxLength: 10 }).map((s) => s.replace(/\n/g, "")),
);
const page = fc.array(pageLine, { maxLength: 12 }).map((all) => all.join("\n"));
const split = (text: string) => text.split("\n");

describe("planner page text operations", () => {
  it("appending an item adds exactly one unchecked checklist item after the ones already there", () => {
    fc.assert(
      fc.property(page, fc.string({ maxLength: 20 }), fc.option(fc.constantFrom("notes/a.md", "projects/x y.md"), { nil: undefined }), (text, item, source) => {
        const next = appendChecklistItem(text, item, source);
        const before = parseChecklist(text);
        const after = parseChecklist(next);
        expect(next.endsWith("\n")).toBe(true);
        expect(next.endsWith("\n\n")).toBe(false);
        const words = item.replace(/\s+/g, " ").trim();
        expect(split(next).at(-2)).toBe(`- [ ] ${words}${source ? `  (${source})` : ""}`);
        if (words !== "" || source) {
          expect(after.slice(0, before.length).map((i) => [i.text, i.checked])).toEqual(before.map((i) => [i.text, i.checked]));
          expect(after).toHaveLength(before.length + 1);
          expect(after.at(-1)!.checked).toBe(false);
        }
      }),
    );
  });

  it("a raw line is appended without its trailing white space", () => {
    fc.assert(
      fc.property(page, fc.string({ maxLength: 20 }).map((s) => s.replace(/\n/g, "")), (text, raw) => {
        const next = appendRawLine(text, raw);
        expect(split(next).at(-2)).toBe(raw.replace(/\s+$/, ""));
        expect(next.startsWith(text.replace(/\n+$/, ""))).toBe(true);
      }),
    );
  });

  it("setting a box changes only that line's first box and is idempotent", () => {
    fc.assert(
      fc.property(page, fc.nat(14), fc.boolean(), (text, line, checked) => {
        const once = setChecklistLine(text, line, checked);
        expect(setChecklistLine(once, line, checked)).toBe(once);
        const a = split(text);
        const b = split(once);
        expect(b).toHaveLength(a.length);
        b.forEach((l, i) => {
          if (i !== line) expect(l).toBe(a[i]);
        });
        const item = parseChecklist(once).find((i) => i.line === line);
        if (item) expect(item.checked).toBe(checked);
      }),
    );
  });

  it("moving keeps the same lines and puts the moved one just before its target", () => {
    fc.assert(
      fc.property(page, fc.nat(14), fc.nat(14), (text, from, to) => {
        const next = moveLine(text, from, to);
        const a = split(text);
        if (from >= a.length) { expect(next).toBe(text); return; }
        expect([...split(next)].sort()).toEqual([...a].sort());
        const at = Math.min(to > from ? to - 1 : to, a.length - 1);
        expect(split(next)[at]).toBe(a[from]);
      }),
    );
  });

  it("swapping twice gives the text back, and the two lines trade places", () => {
    fc.assert(
      fc.property(page, fc.nat(14), fc.nat(14), (text, x, y) => {
        const once = swapLines(text, x, y);
        expect(swapLines(once, x, y)).toBe(text);
        if (x < split(text).length && y < split(text).length) {
          expect(lineAt(once, x)).toBe(lineAt(text, y));
          expect(lineAt(once, y)).toBe(lineAt(text, x));
        }
      }),
    );
  });

  it("removing a line and inserting it again at its index gives the text back", () => {
    fc.assert(
      fc.property(page, fc.nat(14), (text, line) => {
        const removed = removeLine(text, line);
        if (line >= split(text).length) { expect(removed).toBe(text); return; }
        if (split(text).length === 1) { expect(removed).toBe(""); return; }
        expect(split(removed)).toHaveLength(split(text).length - 1);
        expect(insertLine(removed, line, lineAt(text, line))).toBe(text);
      }),
    );
  });

  it.each([
    ["an indented star with a capital X is checked", "  * [X] done", [{ line: 0, text: "done", checked: true }]],
    ["no space between the dash and the box is not an item", "-[ ] nope", []],
    ["a line ending in a carriage return is not an item", "- [ ] nope\r", []],
    ["a heading and a blank line are skipped", "# Plan — 2026-12-14\n\n- [ ] a", [{ line: 2, text: "a", checked: false }]],
  ])("parsing: %s", (_name, text, items) => {
    expect(parseChecklist(text)).toEqual(items);
  });

  it("adding to a missing page keeps the heading, drops the blank line after it and collapses white space", () => {
    expect(appendChecklistItem(plannerTemplate("2026-12-14"), "Call  the\nvendor", "notes/a.md")).toBe(
      "# Plan — 2026-12-14\n- [ ] Call the vendor  (notes/a.md)\n",
    );
    expect(appendChecklistItem("", "x")).toBe("- [ ] x\n");
  });

  it("an item added with a source reads back with the source as part of its text, and ticking keeps it", () => {
    const text = appendChecklistItem("", "Book room", "notes/a.md");
    expect(parseChecklist(text)[0]!.text).toBe("Book room  (notes/a.md)");
    expect(parseChecklist(setChecklistLine(text, 0, true))[0]).toEqual({ line: 0, text: "Book room  (notes/a.md)", checked: true });
  });

  it("unticking a line with two boxes rewrites only the first", () => {
    expect(setChecklistLine("- [x] a [x] b", 0, false)).toBe("- [ ] a [x] b");
  });

  it.each([
    ["down", 1, 4, ["0", "2", "3", "1", "4", "5"]],
    ["up", 4, 1, ["0", "4", "1", "2", "3", "5"]],
    ["past the end", 0, 99, ["1", "2", "3", "4", "5", "0"]],
  ])("moving %s", (_name, from, to, expected) => {
    expect(moveLine("0\n1\n2\n3\n4\n5", from, to).split("\n")).toEqual(expected);
  });

  it("the nearest checklist line skips other lines and finds none past the heading", () => {
    const text = "# Plan — d\n\n- [ ] a\nnote\n- [x] b";
    expect(nextChecklistLine(text, 2, 1)).toBe(4);
    expect(nextChecklistLine(text, 4, -1)).toBe(2);
    expect(nextChecklistLine(text, 2, -1)).toBe(-1);
    expect(nextChecklistLine(text, 4, 1)).toBe(-1);
  });
});
