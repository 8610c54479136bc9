/**
 * Reads a workbook off the page thread: whatever a hostile file does to SheetJS's objects
 * stays in this worker. Replies with each sheet's name and rows of raw cell values.
 */
import { readSheetRows, type SheetRows } from "./sheetRows";

export interface SheetReply {
  sheets?: SheetRows[];
  error?: string;
}

self.onmessage = (event: MessageEvent<ArrayBuffer>) => {
  let reply: SheetReply;
  try {
    reply = { sheets: readSheetRows(new Uint8Array(event.data)) };
  } catch (failure) {
    reply = { error: failure instanceof Error ? failure.message : String(failure) };
  }
  (self as unknown as Worker).postMessage(reply);
};
