import { describe, expect, it } from "vitest";
import { version } from "@e965/xlsx";
import { craftedWorkbook, CRAFTED_SHEET_NAMES, LONG_RUN } from "./craftedWorkbook.fixture";
import { readSheetRows } from "./sheetRows";

describe("readSheetRows", () => {
  it("uses a SheetJS build with the prototype-pollution and ReDoS fixes", () => {
    const [major, minor, patch] = version.split(".").map(Number);
    expect(major! > 0 || minor! > 20 || (minor === 20 && patch! >= 2)).toBe(true);
  });

  it("reads a crafted workbook's sheets as data and leaves the object prototypes alone", () => {
    const sheets = readSheetRows(craftedWorkbook());
    expect(sheets.map((s) => s.name)).toEqual(CRAFTED_SHEET_NAMES);
    expect(sheets[0]!.rows).toEqual([["__proto__", "polluted"], [1, true]]);
    expect(sheets[1]!.rows).toEqual([["prototype"], [2]]);
    expect(sheets[2]!.rows).toEqual([[LONG_RUN], ["last"]]);
    expect(({} as Record<string, unknown>)["polluted"]).toBeUndefined();
    expect(Object.getPrototypeOf({})).toBe(Object.prototype);
  });

  it("fails on a workbook cut short, and reads empty bytes as one empty sheet", () => {
    expect(() => readSheetRows(craftedWorkbook().slice(0, 900))).toThrow();
    expect(readSheetRows(new Uint8Array())).toEqual([{ name: "Sheet1", rows: [] }]);
  });
});
