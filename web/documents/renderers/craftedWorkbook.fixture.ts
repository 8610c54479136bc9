/**
 * A workbook a hostile sender could make: sheet and property names that are the names of
 * object internals, and a long text of markup-like runs. Used by the reader's unit test and the
 * viewer's browser test.
 */
import { utils, write } from "@e965/xlsx";

export const CRAFTED_SHEET_NAMES = ["__proto__", "constructor", "Data"];
export const LONG_RUN = "<a<b ".repeat(6_000);

export function craftedWorkbook(): Uint8Array {
  const book = utils.book_new();
  utils.book_append_sheet(book, utils.aoa_to_sheet([["__proto__", "polluted"], [1, true]]), "__proto__");
  utils.book_append_sheet(book, utils.aoa_to_sheet([["prototype"], [{ t: "n", v: 2, f: "constructor+1" } as never]]), "constructor");
  utils.book_append_sheet(book, utils.aoa_to_sheet([[LONG_RUN], ["last"]]), "Data");
  book.Custprops = { __proto__: "polluted", constructor: "polluted", polluted: "yes" } as never;
  return new Uint8Array(write(book, { type: "array", bookType: "xlsx" }) as ArrayBuffer);
}
