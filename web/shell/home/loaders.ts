/**
 * The dashboard's and projects view's reads. None of them ever fails to its
 * caller: a failed request, a refused reply or an unreadable body gives the
 * empty result.
 */
import { apiGetJson } from "../../core/api";
import { EmptyNextSteps } from "./nextSteps";
import { isRecord, recordsOf, type ServerRecord } from "./fields";

async function readList(path: string, key: string): Promise<ServerRecord[]> {
  try {
    const reply: unknown = await apiGetJson(path);
    return isRecord(reply) ? recordsOf(reply[key]) : [];
  } catch {
    return [];
  }
}

export function fetchProjects(): Promise<ServerRecord[]> {
  return readList("/api/mobile/projects", "projects");
}

/** The whole reply, or an empty one (no groups, count 0). */
export async function fetchNextSteps(): Promise<ServerRecord> {
  try {
    const reply: unknown = await apiGetJson("/api/mobile/nextsteps");
    return isRecord(reply) ? reply : { ...EmptyNextSteps };
  } catch {
    return { ...EmptyNextSteps };
  }
}

export function fetchRisks(): Promise<ServerRecord[]> {
  return readList("/api/mobile/risks", "risks");
}

export function sessionsPath(scope = "user", project = ""): string {
  const base = "/api/mobile/sessions?scope=" + encodeURIComponent(scope);
  return project === "" ? base : base + "&project=" + encodeURIComponent(project);
}

export function fetchSessions(scope = "user", project = ""): Promise<ServerRecord[]> {
  return readList(sessionsPath(scope, project), "sessions");
}

export function fetchMeetings(): Promise<ServerRecord[]> {
  return readList("/api/mobile/meetings", "meetings");
}
