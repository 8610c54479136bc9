/** Spreadsheets: read by SheetJS in a worker, one section with a grid per sheet. */
import type { DocumentHandle, MountOptions } from "../viewerTypes";
import { gridHandle } from "./gridHandle";
import type { SheetReply } from "./sheet.worker";

/** A workbook that takes longer than this to read is given up on. */
export const SHEET_READ_LIMIT_MS = 60_000;

export type SheetReader = (bytes: ArrayBuffer) => Promise<NonNullable<SheetReply["sheets"]>>;

export const readWorkbookInWorker: SheetReader = (bytes) =>
  new Promise((resolve, reject) => {
    const worker = new Worker(new URL("./sheet.worker.ts", import.meta.url), { type: "module" });
    const timer = setTimeout(() => {
      worker.terminate();
      reject(new Error("This spreadsheet took too long to read."));
    }, SHEET_READ_LIMIT_MS);
    const finish = () => {
      clearTimeout(timer);
      worker.terminate();
    };
    worker.onmessage = (event: MessageEvent<SheetReply>) => {
      finish();
      if (event.data.sheets) resolve(event.data.sheets);
      else reject(new Error(event.data.error || "This spreadsheet could not be read."));
    };
    worker.onerror = (event) => {
      finish();
      reject(new Error(event.message || "This spreadsheet could not be read."));
    };
    worker.postMessage(bytes, [bytes]);
  });

export async function mountSheet(options: MountOptions, readWorkbook: SheetReader = readWorkbookInWorker): Promise<DocumentHandle> {
  options.onStatus("Reading workbook…");
  const sheets = await readWorkbook(options.bytes.slice(0));
  return gridHandle(
    options,
    sheets.map((sheet) => ({ name: sheet.name, rows: sheet.rows })),
    options.ext,
  );
}
