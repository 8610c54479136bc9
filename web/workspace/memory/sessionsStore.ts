/**
 * The Memory view's state: the scope's sessions and the chosen session's transcript. A
 * reply for a scope or a selection that is no longer current is dropped.
 */
import { signal } from "@preact/signals";
import { apiGetJson } from "../../core/api";
import { EndpointTable } from "../../core/endpoints";
import { textOf } from "../../core/fields";
import { latestOnly } from "../../core/latest";
import { failed, failureText, loading, ready, type Loaded } from "../../core/loaded";
import { listFromReply, workSessionFromReply, type WorkSession } from "../../core/records";
import { sessionMessagesFromReply, type SessionMessage } from "./sessionRecords";

export type SessionScope = "user" | "project" | "org";

export const SessionScopes: ReadonlyArray<{ scope: SessionScope; label: string }> = [
  { scope: "user", label: "Mine" },
  { scope: "project", label: "Projects" },
  { scope: "org", label: "Organization" },
];

export function sessionsPath(scope: SessionScope): string {
  return scope === "user" ? EndpointTable.sessions : EndpointTable.sessionsScoped(scope);
}

/** The detail path, with the session's `rollup` passed back unchanged when it has one. */
export function sessionDetailPath(session: WorkSession): string {
  const rollup = session.rollup === undefined || session.rollup === null ? "" : textOf(session.rollup);
  return EndpointTable.session(session.id, rollup === "" ? undefined : rollup);
}

export function createSessionsStore(getJson: (path: string) => Promise<unknown> = apiGetJson) {
  const scope = signal<SessionScope>("user");
  const sessions = signal<Loaded<WorkSession[]>>(loading);
  const detail = signal<Loaded<SessionMessage[]>>(loading);
  const lists = latestOnly();
  const details = latestOnly();

  async function loadScope(next: SessionScope) {
    scope.value = next;
    sessions.value = loading;
    const current = lists.begin();
    try {
      const reply = await getJson(sessionsPath(next));
      if (current()) sessions.value = ready(listFromReply(reply, "sessions", workSessionFromReply));
    } catch (err) {
      if (current()) sessions.value = failed(failureText(err));
    }
  }

  /** Loads the transcript of the selection; none selected clears it. A failure reads as no messages. */
  async function loadDetail(session: WorkSession | undefined) {
    const current = details.begin();
    if (!session) {
      detail.value = ready([]);
      return;
    }
    detail.value = loading;
    let messages: SessionMessage[] = [];
    try {
      messages = sessionMessagesFromReply(await getJson(sessionDetailPath(session)));
    } catch {
      messages = [];
    }
    if (current()) detail.value = ready(messages);
  }

  return { scope, sessions, detail, loadScope, loadDetail };
}

export type SessionsStore = ReturnType<typeof createSessionsStore>;
