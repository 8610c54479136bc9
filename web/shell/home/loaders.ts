/**
 * The dashboard's and projects view's reads. None of them ever fails to its
 * caller: a failed request, a refused reply or an unreadable body gives the
 * empty result. The try- variants report a failure as null, for the projects
 * view, which zeroes all its counts when any of them failed.
 */
import { apiGetJson } from "../../core/api";
import { EndpointTable } from "../../core/endpoints";
import { EmptyNextSteps } from "./nextSteps";
import { isRecord, recordsOf, type ServerRecord } from "./fields";

/** The list under `key`, or null when the request or its reply failed. */
async function tryReadList(path: string, key: string): Promise<ServerRecord[] | null> {
  try {
    const reply: unknown = await apiGetJson(path);
    return isRecord(reply) ? recordsOf(reply[key]) : [];
  } catch {
    return null;
  }
}

async function readList(path: string, key: string): Promise<ServerRecord[]> {
  return (await tryReadList(path, key)) ?? [];
}

export function fetchProjects(): Promise<ServerRecord[]> {
  return readList(EndpointTable.projects, "projects");
}

/** The whole reply, or null when the request failed. */
export async function tryFetchNextSteps(): Promise<ServerRecord | null> {
  try {
    const reply: unknown = await apiGetJson(EndpointTable.nextSteps);
    return isRecord(reply) ? reply : { ...EmptyNextSteps };
  } catch {
    return null;
  }
}

/** The whole reply, or an empty one (no groups, count 0). */
export async function fetchNextSteps(): Promise<ServerRecord> {
  return (await tryFetchNextSteps()) ?? { ...EmptyNextSteps };
}

export function tryFetchRisks(): Promise<ServerRecord[] | null> {
  return tryReadList(EndpointTable.risks, "risks");
}

export function fetchRisks(): Promise<ServerRecord[]> {
  return readList(EndpointTable.risks, "risks");
}

export function tryFetchSessions(scope = "user", project = ""): Promise<ServerRecord[] | null> {
  return tryReadList(EndpointTable.sessionsScoped(scope, project), "sessions");
}

export function fetchSessions(scope = "user", project = ""): Promise<ServerRecord[]> {
  return readList(EndpointTable.sessionsScoped(scope, project), "sessions");
}

export function fetchMeetings(): Promise<ServerRecord[]> {
  return readList(EndpointTable.meetings, "meetings");
}
