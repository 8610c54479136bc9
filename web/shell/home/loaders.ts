/**
 * The dashboard's, the projects view's and the project focus's reads. Each gives
 * a `Loaded` value and never rejects: a failed request or a refused reply is
 * `failed`; an unreadable body reads as empty. Replies are read into records here.
 */
import { apiGetJson } from "../../core/api";
import { EndpointTable } from "../../core/endpoints";
import { isRecord, type ServerRecord } from "../../core/fields";
import { mapLoaded, settle, type Loaded } from "../../core/loaded";
import {
  listFromReply,
  meetingFromReply,
  projectFromReply,
  riskFromReply,
  workSessionFromReply,
  type Meeting,
  type Project,
  type Risk,
  type WorkSession,
} from "../../core/records";
import { EmptyNextSteps } from "./nextSteps";

export type GetJson = (path: string) => Promise<unknown>;

async function readList<T>(path: string, key: string, read: (entry: ServerRecord) => T, getJson: GetJson): Promise<Loaded<T[]>> {
  return mapLoaded(await settle(() => getJson(path)), (reply) => listFromReply(reply, key, read));
}

export function fetchProjects(getJson: GetJson = apiGetJson): Promise<Loaded<Project[]>> {
  return readList(EndpointTable.projects, "projects", projectFromReply, getJson);
}

/** The whole reply (its grouping varies; `normalizeNextSteps` and `nextStepsCount` read it); a non-object reply is an empty one. */
export async function fetchNextSteps(getJson: GetJson = apiGetJson): Promise<Loaded<ServerRecord>> {
  return mapLoaded(await settle(() => getJson(EndpointTable.nextSteps)), (reply) => (isRecord(reply) ? reply : { ...EmptyNextSteps }));
}

export function fetchRisks(getJson: GetJson = apiGetJson): Promise<Loaded<Risk[]>> {
  return readList(EndpointTable.risks, "risks", riskFromReply, getJson);
}

export function fetchSessions(scope = "user", project = "", getJson: GetJson = apiGetJson): Promise<Loaded<WorkSession[]>> {
  return readList(EndpointTable.sessionsScoped(scope, project), "sessions", workSessionFromReply, getJson);
}

export function fetchMeetings(getJson: GetJson = apiGetJson): Promise<Loaded<Meeting[]>> {
  return readList(EndpointTable.meetings, "meetings", meetingFromReply, getJson);
}
