import { describe, expect, it } from "vitest";
import type { TranscriptSegment } from "../meetingRecords";
import { spokenLine } from "./liveFormat";
import { createTranscriptStore, RECENT_HEARD } from "./transcriptStore";

const line = (speaker: string, text: string, ts = 0): TranscriptSegment => ({ speaker, text, ts });

describe("the lines a screen reader is given", () => {
  it("are the latest finished lines heard here, each once at its own position; never the running text or a resumed meeting's lines", () => {
    const frames: Array<() => void> = [];
    const store = createTranscriptStore((fn) => frames.push(fn));
    const flush = () => frames.splice(0).forEach((fn) => fn());
    store.setPartial("we sh");
    flush();
    expect(store.recentHeard.value.lines).toEqual([]);
    store.addFinal(line("Me", "We ship Friday."));
    flush();
    store.showEarlier([line("Them", "From last time.")], []);
    expect(store.recentHeard.value).toEqual({ from: 0, lines: [line("Me", "We ship Friday.")] });
    for (let i = 1; i <= RECENT_HEARD + 1; i++) store.addFinal(line("Them", `Line ${i}`));
    flush();
    const { from, lines } = store.recentHeard.value;
    expect(from).toBe(2);
    expect(lines.map((l) => l.text)).toEqual(["Line 2", "Line 3", "Line 4"].slice(-RECENT_HEARD));
    store.dispose();
  });

  it.each([
    [line("Me", "Line 1 we ship."), "Me: Line 1 we ship."],
    [line("Them", "Agreed."), "Them: Agreed."],
    [line(" ", "No label."), "No label."],
  ])("%j is said %j", (segment, said) => expect(spokenLine(segment)).toBe(said));
});
