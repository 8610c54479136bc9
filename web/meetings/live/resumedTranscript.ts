/**
 * What a resumed meeting's transcript shows before anything new is heard: the lines the service
 * holds, in its order, then the lines an earlier page kept locally and the service does not hold
 * yet (they are still on their way), each line once. Lines this screen has heard already are
 * left out, as they are shown where they arrived. A line is the same line when its speaker, its
 * text and its time are.
 */
import type { TranscriptSegment } from "../meetingRecords";

const lineKey = (segment: TranscriptSegment): string => `${segment.speaker}\u0000${segment.ts}\u0000${segment.text}`;

/** `lines` without one occurrence of each line of `drop` (a line twice in `drop` removes two). */
function withoutEach(lines: readonly TranscriptSegment[], drop: readonly TranscriptSegment[]): TranscriptSegment[] {
  const counts = new Map<string, number>();
  for (const segment of drop) counts.set(lineKey(segment), (counts.get(lineKey(segment)) ?? 0) + 1);
  return lines.filter((segment) => {
    const left = counts.get(lineKey(segment)) ?? 0;
    if (left === 0) return true;
    counts.set(lineKey(segment), left - 1);
    return false;
  });
}

export function resumedTranscript(
  service: readonly TranscriptSegment[],
  kept: readonly TranscriptSegment[],
  heardHere: readonly TranscriptSegment[],
): TranscriptSegment[] {
  return withoutEach([...service, ...withoutEach(kept, service)], heardHere);
}
