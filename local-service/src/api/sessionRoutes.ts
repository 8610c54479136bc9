// Work sessions: the list per scope and one session's transcript.
import { errorReply, jsonReply, type Reply } from "../http";
import type { ApiContext } from "./routes";
import { isPodOrg, type ApiRoute } from "./routeTable";
import { sessionMessages, workSessions } from "./sampleData";

function sessionsList(ctx: ApiContext): Reply {
  if (!isPodOrg(ctx)) return jsonReply(200, { sessions: [] });
  const scope = ctx.query.get("scope") || "user";
  const project = ctx.query.get("project") ?? "";
  let list = workSessions(ctx.now);
  if (scope === "user") list = list.filter((s) => s.user === ctx.principal.userId);
  else if (scope === "project") list = list.filter((s) => s.project !== "");
  else if (scope !== "org") return errorReply(400, "invalid_scope", `unknown scope "${scope}"`);
  if (project) list = list.filter((s) => s.project === project);
  return jsonReply(200, { sessions: list });
}

function sessionDetail(ctx: ApiContext, id: string): Reply {
  const session = isPodOrg(ctx) ? workSessions(ctx.now).find((s) => s.id === id) : undefined;
  if (!session) return errorReply(404, "not_found", "no such session");
  return jsonReply(200, { session, messages: sessionMessages(session) });
}

export const SessionRoutes: readonly ApiRoute[] = [
  { method: "GET", path: "/api/mobile/sessions", run: sessionsList },
  { method: "GET", path: "/api/mobile/sessions/:param", run: sessionDetail },
];
