import { describe, expect, it } from "vitest";
import type { TranscriptSegment } from "../meetingRecords";
import { resumedTranscript } from "./resumedTranscript";

const line = (text: string, ts: number, speaker = "Me"): TranscriptSegment => ({ speaker, text, ts });
const a = line("We ship Friday.", 1_000);
const b = line("Agreed.", 2_000, "Them");
const c = line("Pricing stays.", 3_000);
const d = line("Next week then.", 4_000, "Them");

describe("a resumed meeting's earlier transcript", () => {
  it.each([
    ["the service's lines in its order", [a, b], [], [], [a, b]],
    ["kept lines the service lacks follow its lines", [a, b], [c, d], [], [a, b, c, d]],
    ["a kept line the service holds already is shown once", [a, b, c], [c, d], [], [a, b, c, d]],
    ["only kept lines when the service has none (or could not be read)", [], [c, d], [], [c, d]],
    ["lines heard on this screen are not shown twice", [a, b, c], [c, d], [c, d], [a, b]],
    ["the same words said again later are a second line", [a, b], [line("We ship Friday.", 5_000)], [], [a, b, line("We ship Friday.", 5_000)]],
    ["a line the service holds twice stays twice", [a, a], [a], [], [a, a]],
  ])("%s", (_case, service, kept, heard, expected) => {
    expect(resumedTranscript(service, kept, heard)).toEqual(expected);
  });
});
