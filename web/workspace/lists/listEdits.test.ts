import { describe, expect, it } from "vitest";
import { compareCells, dateFieldValue, formatMoney, leadingNumber, looksLikeUrl, normalizeNumberText, cellLinkHref, validateCell } from "./listCells";
import { columnFromDialog, deleteColumn, keyedColumnMove, keyedColumnWidth, moveColumn, nextSort, setCell, shownRows, totalsRow } from "./listEdits";
import type { ListDocument } from "./listFile";

const doc = (columns: ListDocument["columns"], rows: string[][]): ListDocument => ({ title: "T", columns, rows, body: "" });

describe("cells", () => {
  it.each([
    ["$1,234.50", "1234.5"],
    ["  -0.50 ", "-0.5"],
    ["abc", "abc"],
    ["1.2.3", "1.2.3"],
    ["-", "-"],
  ])("number text %j is stored as %j", (typed, stored) => expect(normalizeNumberText(typed)).toBe(stored));

  it.each([
    ["number", "seven", "Enter a number, like 42"],
    ["money", "lots", "Enter an amount, like 12.50"],
    ["number", "  ", null],
    ["date", "2026-13-99", null],
    ["date", "someday", "Pick a date, or type it as 2026-07-06"],
    ["url", "example.com/a", null],
    ["url", "localhost", "Enter the full web address, like https://example.com"],
    ["text", "anything", null],
  ] as const)("%s cell %j → %j", (type, text, message) => expect(validateCell({ type }, text)).toBe(message));

  it.each([
    ["https://example.com/a", "https://example.com/a"],
    ["http://example.com", "http://example.com/"],
    ["javascript://example.com/%0Aalert(1)", null],
    ["ftp://example.com/file", null],
    ["example.com", null],
    ["vault://notes/a.md", null],
  ])("URL cell %j links to %j", (text, href) => expect(cellLinkHref(text)).toBe(href));

  it("accepts only addresses whose host has a dot", () => {
    expect([looksLikeUrl("https://a.b"), looksLikeUrl("mailto:x"), looksLikeUrl("ftp://files.example.org")]).toEqual([true, false, true]);
  });

  it("orders unreadable numbers and dates first, text by digit value ignoring case", () => {
    expect(["10", "", "x", "9", "-1"].sort((a, b) => compareCells(a, b, "money"))).toEqual(["", "x", "-1", "9", "10"]);
    expect(["2026-03-01", "never", "2025-12-31"].sort((a, b) => compareCells(a, b, "date"))).toEqual(["never", "2025-12-31", "2026-03-01"]);
    expect(["item 10", "Item 9", "item 1"].sort((a, b) => compareCells(a, b, "text"))).toEqual(["item 1", "Item 9", "item 10"]);
  });

  it.each([
    ["12.5 kg", 12.5],
    ["  -3", -3],
    ["+4.", 4],
    [".5x", 0.5],
    ["-.25", -0.25],
    ["1e3 items", 1000],
    ["2E-2", 0.02],
    ["7e", 7],
    ["7e+", 7],
    ["\u00a08", 8],
    ["0x10", 0],
    ["", Number.NaN],
    ["-", Number.NaN],
    [".", Number.NaN],
    ["-.e5", Number.NaN],
    ["kg 12", Number.NaN],
    ["Infinity", Number.NaN],
  ])("the leading number of %j is %d", (text, value) => expect(leadingNumber(text)).toBe(value));

  it.each([
    ["2026-03-15", "2026-03-15"],
    ["2024-02-29", "2024-02-29"],
    ["2100-02-29", ""],
    ["2026-04-31", ""],
    ["2026-13-01", ""],
    ["0000-01-01", ""],
    [" 2026-03-15", ""],
    ["15/03/2026", ""],
    ["early June", ""],
    ["", ""],
  ])("a date field holds %j as %j", (text, value) => expect(dateFieldValue(text)).toBe(value));

  it("formats money in US dollars", () => expect(formatMoney("1234.5")).toBe("$1,234.50"));
});

describe("edits", () => {
  const list = doc(
    [{ name: "Name", type: "text" }, { name: "Qty", type: "number" }, { name: "Cost", type: "money" }],
    [["b", "2", "1234.5"], ["a", "seven", ""], ["c", "", "10"]],
  );

  it("totals sum the readable cells of every row, labelled in the first other column", () => {
    expect(totalsRow(list)).toEqual(["Total", "2", "$1,244.50"]);
    expect(totalsRow(doc([{ name: "Q", type: "number" }, { name: "C", type: "money" }], [["1", "2"]]))).toEqual(["Total", "$2.00"]);
    expect(totalsRow(doc([{ name: "A", type: "text" }], [["1"]]))).toBeNull();
  });

  it("sorts stably, cycles ascending → descending → file order, filters ignoring case", () => {
    let sort = nextSort(null, 1);
    expect(shownRows(list, "", sort)).toEqual([1, 2, 0]);
    sort = nextSort(sort, 1);
    expect(shownRows(list, "", sort)).toEqual([0, 1, 2]);
    sort = nextSort(sort, 1);
    expect(sort).toBeNull();
    expect(shownRows(list, " SEV ", null)).toEqual([1]);
    expect(shownRows(doc(list.columns, [["x", "", ""], ["y", "", ""]]), "", { column: 1, direction: -1 })).toEqual([0, 1]);
  });

  it("moves a column's definition and cells together and deletes only while another is left", () => {
    const moved = moveColumn(list, 2, 0);
    expect(moved.columns.map((c) => c.name)).toEqual(["Cost", "Name", "Qty"]);
    expect(moved.rows[0]).toEqual(["1234.5", "b", "2"]);
    const one = deleteColumn(deleteColumn(list, 0), 0);
    expect(deleteColumn(one, 0)).toBe(one);
    expect(one.rows).toEqual([["1234.5"], [""], ["10"]]);
  });

  it("a cell edit copies only the changed row; an unchanged value is no edit", () => {
    const next = setCell(list, 1, 1, "7");
    expect(next.rows[1]).toEqual(["a", "7", ""]);
    expect(next.rows[0]).toBe(list.rows[0]);
    expect(list.rows[1]![1]).toBe("seven");
    expect(setCell(list, 0, 0, "b")).toBe(list);
  });

  it("the column dialog cleans the name and the options and keeps options only for select", () => {
    expect(columnFromDialog({ name: " {Sta|tus} ", type: "select", options: "Open, In | progress,, Done}" })).toEqual({
      name: "Sta tus", type: "select", options: ["Open", "In progress", "Done"],
    });
    expect(columnFromDialog({ name: "", type: "text", options: "a" })).toEqual({ name: "Column", type: "text" });
  });

  const held = (keys: string) => ({ altKey: keys.includes("alt"), shiftKey: keys.includes("shift"), ctrlKey: keys.includes("ctrl"), metaKey: keys.includes("meta") });

  // key, held, column, count → new position
  it.each<[string, string, number, number, number | null]>([
    ["ArrowRight", "alt shift", 0, 3, 1],
    ["ArrowLeft", "alt shift", 2, 3, 1],
    ["End", "alt shift", 0, 3, 2],
    ["Home", "alt shift", 2, 3, 0],
    // the ends stop the move instead of going round
    ["ArrowLeft", "alt shift", 0, 3, null],
    ["ArrowRight", "alt shift", 2, 3, null],
    // plain arrows, Alt or Shift alone, and extra modifiers are other keys' business
    ["ArrowRight", "", 0, 3, null],
    ["ArrowRight", "alt", 0, 3, null],
    ["ArrowRight", "shift", 0, 3, null],
    ["ArrowRight", "alt shift ctrl", 0, 3, null],
    ["ArrowDown", "alt shift", 0, 3, null],
  ])("%s with [%s] on header %i of %i moves it to %s", (key, keys, column, count, to) => {
    expect(keyedColumnMove(key, held(keys), column, count)).toBe(to);
  });

  // key, held, width → new width
  it.each<[string, string, number, number | null]>([
    ["ArrowRight", "", 170, 180],
    ["ArrowLeft", "", 170, 160],
    // never below the narrowest a drag allows
    ["ArrowLeft", "", 75, 70],
    ["ArrowLeft", "", 70, 70],
    ["ArrowUp", "", 170, null],
    ["ArrowRight", "alt shift", 170, null],
    ["ArrowRight", "ctrl", 170, null],
  ])("%s with [%s] on a %ipx column's handle makes it %s", (key, keys, width, next) => {
    expect(keyedColumnWidth(key, held(keys), width)).toBe(next);
  });
});
