/** CSV and TSV files: Papa Parse finds the delimiter; rows become one grid. */
import { decodeUtf8 } from "../textBytes";
import type { DocumentHandle, MountOptions } from "../viewerTypes";
import { gridHandle } from "./gridHandle";
import type { Rows } from "./grid";

export async function parseDelimited(text: string): Promise<Rows> {
  const Papa = (await import("papaparse")).default;
  const result = Papa.parse<string[]>(text, { skipEmptyLines: true });
  return result.data;
}

export async function mountCsv(options: MountOptions): Promise<DocumentHandle> {
  const rows = await parseDelimited(decodeUtf8(options.bytes));
  return gridHandle(options, [{ name: null, rows }], "csv", { outline: false });
}
