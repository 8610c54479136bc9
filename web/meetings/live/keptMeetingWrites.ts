/**
 * Meeting writes an earlier page kept but may not have delivered (a reload or a close during a
 * capture): transcript segments go out again with their own mutation ids, so the service
 * applies each once; notes are sent again when the service still holds a text their writer
 * knew, and stay kept otherwise.
 */
import { apiPostJson, apiPutText, DEFAULT_TEXT_TYPE } from "../../core/api";
import { dropKept, keptTargets, keptVerdict, readKept } from "../../core/keptWrites";
import { newMutationId } from "../../core/mutationId";
import { createSegmentQueue } from "../capture/segmentQueue";

const MEETINGS = "/api/mobile/meetings/";

export interface KeptMeetingDeps {
  /** The service's notes of a meeting by the notes' API path. */
  readNotes(notesPath: string): Promise<string>;
}

export async function resendKeptMeetingWrites(deps: KeptMeetingDeps): Promise<void> {
  for (const target of keptTargets(MEETINGS)) {
    if (target.endsWith("/transcript")) {
      // The queue takes the kept segments over and sends them; it drops the kept list once they are confirmed.
      createSegmentQueue({ post: (segment, mutationId) => apiPostJson(target, { segments: [segment] }, mutationId), keepKey: target });
    } else if (target.endsWith("/notes")) {
      const kept = readKept(target);
      try {
        const service = await deps.readNotes(target);
        const verdict = keptVerdict(kept, service);
        if (verdict === "none") dropKept(target);
        else if (verdict === "resend" && kept) {
          await apiPutText(target, kept.text, DEFAULT_TEXT_TYPE, newMutationId());
          dropKept(target);
        }
      } catch {
        /* unreachable now: kept for the next open */
      }
    }
  }
}
