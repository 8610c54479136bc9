/**
 * Workbook bytes to sheets of raw cell values, with SheetJS. Runs inside the sheet worker; kept
 * apart from it so the reading can be tested without one.
 */
import { read, utils } from "@e965/xlsx";

export type SheetCell = string | number | boolean | null;

export interface SheetRows {
  name: string;
  rows: SheetCell[][];
}

/** Every sheet in workbook order, its rows as lists of raw values (numbers unformatted, dates as day serials). */
export function readSheetRows(bytes: Uint8Array): SheetRows[] {
  const workbook = read(bytes, { type: "array" });
  return workbook.SheetNames.map((name) => ({
    name,
    rows: utils.sheet_to_json<SheetCell[]>(workbook.Sheets[name]!, { header: 1, blankrows: false }),
  }));
}
