/**
 * The Meetings service calls. Every POST and PUT carries a new mutation id made when the
 * call is made, so a repeated call is a new write; failures reach the caller as thrown
 * `ApiError`, `RateLimitError` or `OfflineQueuedError`.
 */
import { apiGetJson, apiPostJson, apiPutText, DEFAULT_TEXT_TYPE } from "../core/api";
import { EndpointTable } from "../core/endpoints";
import { isRecord } from "../core/fields";
import { newMutationId } from "../core/mutationId";
import { listFromReply, meetingFromReply, type Meeting } from "../core/records";
import {
  committedFromReply, createdMeetingId, enhanceResultFromReply, meetingBriefFromReply, meetingDetailFromReply,
  type EnhanceResult, type MeetingBrief, type MeetingDetail, type MeetingStart, type TranscriptSegment,
} from "./meetingRecords";

export interface MeetingApi {
  listMeetings(): Promise<Meeting[]>;
  createMeeting(start: MeetingStart): Promise<{ id: string }>;
  getMeeting(id: string): Promise<MeetingDetail>;
  postTranscript(id: string, segments: TranscriptSegment[], mutationId?: string): Promise<void>;
  saveMeetingNotes(id: string, text: string): Promise<void>;
  stopMeeting(id: string, minutes: number): Promise<void>;
  /** Every retry of one enhancement carries the same mutation id. */
  enhanceMeeting(id: string, template?: string, mutationId?: string): Promise<EnhanceResult>;
  commitMeetingActions(id: string, items: string[]): Promise<{ committed?: number }>;
  /** The reply's `brief`; null when the reply carries none. */
  getMeetingBrief(title: string, attendees: string, project: string): Promise<MeetingBrief | null>;
}

/** The create body with unknown values left out. */
export function meetingStartBody(start: MeetingStart): MeetingStart {
  const body: MeetingStart = { title: start.title, template: start.template };
  if (start.attendees && start.attendees.length > 0) body.attendees = start.attendees;
  if (start.project_id) body.project_id = start.project_id;
  if (start.source) body.source = start.source;
  return body;
}

export const meetingApi: MeetingApi = {
  listMeetings: async () => listFromReply(await apiGetJson(EndpointTable.meetings), "meetings", meetingFromReply),
  createMeeting: async (start) => {
    const reply = await apiPostJson(EndpointTable.meetings, meetingStartBody(start), newMutationId());
    return { ...(isRecord(reply) ? reply : {}), id: createdMeetingId(reply) };
  },
  getMeeting: async (id) => meetingDetailFromReply(await apiGetJson(EndpointTable.meeting(id))),
  // A retried segment passes the mutation id of its first try, so the service keeps it once.
  postTranscript: async (id, segments, mutationId) => {
    if (segments.length === 0) return;
    await apiPostJson(EndpointTable.meetingTranscript(id), { segments }, mutationId ?? newMutationId());
  },
  saveMeetingNotes: async (id, text) => {
    await apiPutText(EndpointTable.meetingNotes(id), text, DEFAULT_TEXT_TYPE, newMutationId());
  },
  stopMeeting: async (id, minutes) => {
    await apiPostJson(EndpointTable.meetingStop(id), { duration_min: Math.max(0, Math.floor(minutes)) }, newMutationId());
  },
  enhanceMeeting: async (id, template, mutationId) => {
    const body = template ? { template, llm_id: "" } : { llm_id: "" };
    return enhanceResultFromReply(await apiPostJson(EndpointTable.meetingEnhance(id), body, mutationId ?? newMutationId()));
  },
  commitMeetingActions: async (id, items) => {
    const committed = committedFromReply(await apiPostJson(EndpointTable.meetingCommitActions(id), { items, target: "" }, newMutationId()));
    return committed === undefined ? {} : { committed };
  },
  getMeetingBrief: async (title, attendees, project) => {
    const reply = await apiGetJson(EndpointTable.meetingsBrief(title, attendees, project));
    return isRecord(reply) && isRecord(reply.brief) ? meetingBriefFromReply(reply.brief) : null;
  },
};
