import fc from "fast-check";
import { describe, expect, it } from "vitest";
import {
  ColumnTypes, escapeCell, listSlug, parseListFile, serializeListFile, splitTableRow, titleFromPath, type ListDocument,
} from "./listFile";

const NEW_LIST = "---\nlist: Groceries\ncolumns:\n  - {name: Item, type: text}\n  - {name: Done, type: checkbox}\n---\n| Item | Done |\n| --- | --- |\n";

describe("list file", () => {
  it("writes a new list as its eight lines", () => {
    const doc: ListDocument = { title: "Groceries", columns: [{ name: "Item", type: "text" }, { name: "Done", type: "checkbox" }], rows: [], body: "" };
    expect(serializeListFile(doc)).toBe(NEW_LIST);
    expect(parseListFile(NEW_LIST, "x")).toEqual(doc);
  });

  it("escapes a backslash, a bar and a line break and reads them back", () => {
    const doc: ListDocument = { title: "T", columns: [{ name: "A", type: "text" }], rows: [["C:\\dir | x\r\nnext"]], body: "" };
    const text = serializeListFile(doc);
    expect(text.split("\n")[7]).toBe("| C:\\\\dir \\| x next |");
    const again = parseListFile(text, "");
    expect(again.rows).toEqual([["C:\\dir | x next"]]);
    expect(serializeListFile(again)).toBe(text);
  });

  it.each([
    ["no front matter: the header names text columns", "| Name | Qty |\n|:--|--:|\n| a | 1 |\n", { title: "Fallback", columns: [{ name: "Name", type: "text" }, { name: "Qty", type: "text" }], rows: [["a", "1"]], body: "" }],
    [
      "capitalised type, unknown type, options on a non-select column",
      "---\nlist:  Budget  \ncolumns:\n  - {name: Cost, type: Money}\n  - {name: Odd, type: color, options: a|b}\n  - {name: Pick, type: select, options: x | | y}\n---\n| Cost | Odd | Pick |\n| --- | --- | --- |\n| 3 | 4 | x | extra |\n| 5 |\n",
      {
        title: "Budget",
        columns: [{ name: "Cost", type: "money" }, { name: "Odd", type: "text", options: ["a", "b"] }, { name: "Pick", type: "select", options: ["x", "y"] }],
        rows: [["3", "4", "x"], ["5", "", ""]],
        body: "",
      },
    ],
    [
      "a second table's lines are rows; the body before and the text after are kept",
      "---\nlist: L\ncolumns:\n  - {name: A, type: text}\n---\nIntro line\r\n\r\n| A |\n| - |\n| 1 |\nbetween\n| B |\n| --- |\nAfter text.\n",
      { title: "L", columns: [{ name: "A", type: "text" }], rows: [["1"], ["B"], ["---"]], body: "Intro line", tail: "between\nAfter text." },
    ],
    ["no table: all of it is the body", "---\nlist: L\n---\n\nJust words.\n\n", { title: "L", columns: [], rows: [], body: "Just words." }],
    ["a table line that is the file's last line starts no table", "| A |", { title: "F", columns: [], rows: [], body: "| A |" }],
  ])("reads %s", (_name, text, expected) => {
    expect(parseListFile(text, expected.title === "Fallback" ? "Fallback" : "F")).toEqual(expected);
  });

  it("writes back a type outside the seven as text and drops options of non-select columns", () => {
    const doc = parseListFile("---\nlist: L\ncolumns:\n  - {name: Odd, type: color, options: a|b}\n---\n| Odd |\n| --- |\n", "");
    expect(serializeListFile(doc)).toContain("  - {name: Odd, type: text}\n");
  });

  it("keeps text after the table through a save", () => {
    const text = "---\nlist: L\ncolumns:\n  - {name: A, type: text}\n---\n| A |\n| --- |\n| 1 |\n\nFootnote: sources below.\n";
    expect(serializeListFile(parseListFile(text, ""))).toBe(text);
  });

  it("cleans option texts so a bar or a brace cannot break the column line", () => {
    const doc: ListDocument = { title: "L", columns: [{ name: "S", type: "select", options: ["a|b", "c}", "{,}"] }], rows: [], body: "" };
    expect(parseListFile(serializeListFile(doc), "").columns[0]!.options).toEqual(["a b", "c"]);
  });

  it.each([
    ["Q3 Budget — Plan!", "q3-budget-plan"],
    ["?!…", "list"],
    ["  Already-slugged  ", "already-slugged"],
  ])("slug of %j is %s", (title, slug) => expect(listSlug(title)).toBe(slug));

  it("titles a path by its name", () => {
    expect(titleFromPath("lists/q3_budget--plan.md")).toBe("Q3 Budget Plan");
  });

  it.each([
    ["| a \\| b | c |", ["a | b", "c"]],
    ["|a\\\\|b|", ["a\\", "b"]],
    ["| x \\n y |", ["x \\n y"]],
    ["| end \\|", ["end |"]],
  ])("splits %j", (line, cells) => expect(splitTableRow(line)).toEqual(cells));
});

// Texts built from the characters that matter to the format: backslashes, bars, line breaks, braces.
const tricky = fc.string({ unit: fc.constantFrom("a", "B", " ", "\\", "|", "\n", "\r", "{", "}", ",", "-", "é", "1") });
const cellText = tricky.map(escapeCell).map((escaped) => splitTableRow(`| ${escaped} |`)[0]!);
const name = fc.string({ unit: fc.constantFrom("a", "Z", " ", "-", "9", "é") }).map((s) => s.replace(/\s+/g, " ").trim());
const freeText = fc
  .array(fc.string({ unit: fc.constantFrom("a", " ", "#", "-", "*", "x") }), { maxLength: 4 })
  .map((lines) => lines.join("\n").trim())
  .filter((t) => !t.startsWith("---"));

const documents = fc
  .record({
    title: name.filter((t) => t !== ""),
    columns: fc.array(
      fc.record({ name, type: fc.constantFrom(...ColumnTypes), options: fc.array(name.filter((o) => o !== ""), { maxLength: 3 }) }),
      { minLength: 1, maxLength: 5 },
    ),
    cells: fc.array(fc.array(cellText, { minLength: 5, maxLength: 5 }), { maxLength: 6 }),
    body: freeText,
    tail: freeText,
  })
  .map(({ title, columns, cells, body, tail }): ListDocument => {
    const doc: ListDocument = {
      title,
      columns: columns.map((c) => (c.type === "select" && c.options.length > 0 ? { name: c.name, type: c.type, options: c.options } : { name: c.name, type: c.type })),
      rows: cells.map((row) => row.slice(0, columns.length)),
      body,
    };
    if (tail !== "") doc.tail = tail;
    return doc;
  });

describe("list file properties", () => {
  it("parse after serialise gives the document back, and serialising again the same text", () => {
    fc.assert(
      fc.property(documents, (doc) => {
        const text = serializeListFile(doc);
        const parsed = parseListFile(text, "fallback");
        expect(parsed).toEqual(doc);
        expect(serializeListFile(parsed)).toBe(text);
      }),
      { numRuns: 300 },
    );
  });

  it("a cell escaped and split reads back with line breaks as one space", () => {
    fc.assert(
      fc.property(fc.array(tricky, { minLength: 1, maxLength: 4 }), (cells) => {
        const line = `| ${cells.map(escapeCell).join(" | ")} |`;
        expect(splitTableRow(line)).toEqual(cells.map((c) => c.replace(/[\r\n]+/g, " ").trim()));
      }),
      { numRuns: 500 },
    );
  });
});
