/**
 * Reads a workbook off the page thread: whatever a hostile file does to SheetJS's objects
 * stays in this worker. Replies with each sheet's name and rows of raw cell values.
 */
import { read, utils } from "@e965/xlsx";

export interface SheetReply {
  sheets?: Array<{ name: string; rows: Array<Array<string | number | boolean | null>> }>;
  error?: string;
}

self.onmessage = (event: MessageEvent<ArrayBuffer>) => {
  let reply: SheetReply;
  try {
    const workbook = read(new Uint8Array(event.data), { type: "array" });
    reply = {
      sheets: workbook.SheetNames.map((name) => ({
        name,
        rows: utils.sheet_to_json<Array<string | number | boolean | null>>(workbook.Sheets[name]!, { header: 1, blankrows: false }),
      })),
    };
  } catch (failure) {
    reply = { error: failure instanceof Error ? failure.message : String(failure) };
  }
  (self as unknown as Worker).postMessage(reply);
};
