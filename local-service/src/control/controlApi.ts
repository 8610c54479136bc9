// The control API tests use: request log, faults, identity-provider modes, "me" scenarios,
// and a generated large vault.
import { errorReply, jsonReply, type Reply } from "../http";
import type { ServiceState } from "../server";
import type { FaultRule } from "./faults";
import type { IdpSettings } from "../idp/settings";
import type { MeReply, MeScenario } from "../api/sampleData";
import { sessionCookieValue } from "./sessionCookie";
import { SESSION_COOKIE } from "../consoleSite";
import { POD_ORG_ID } from "../api/sampleData";
import { checkLargeVaultSpec, generateLargeVault } from "../vault/largeVault";

export interface ControlRequest {
  method: string;
  path: string;
  query: URLSearchParams;
  body: Buffer;
  port: number;
}

const ME_SCENARIOS: MeScenario[] = ["default", "no-pod", "single", "empty", "unnamed"];

function jsonBody(body: Buffer): Record<string, unknown> | null {
  if (body.length === 0) return {};
  try {
    const v = JSON.parse(body.toString("utf8")) as unknown;
    return typeof v === "object" && v !== null && !Array.isArray(v) ? (v as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

const IDP_KEYS: Array<keyof IdpSettings> = [
  "mode", "answer", "accessTtlSeconds", "refreshTtlSeconds", "codeTtlSeconds", "rotateRefresh", "detectRefreshReuse", "refuseRefresh",
];

export function handleControl(state: ServiceState, req: ControlRequest): Reply {
  const { method, path } = req;
  const body = jsonBody(req.body);
  if (body === null) return errorReply(400, "invalid_json");

  if (path === "/__control/log" && method === "GET") {
    const since = Number(req.query.get("since") ?? "0");
    return jsonReply(200, { requests: state.log.list().filter((r) => r.seq > since) });
  }
  if (path === "/__control/log" && method === "DELETE") {
    state.log.clear();
    return jsonReply(200, { ok: true });
  }
  if (path === "/__control/faults" && method === "GET") return jsonReply(200, { faults: state.faults.list() });
  if (path === "/__control/faults" && method === "POST") {
    try {
      return jsonReply(200, { id: state.faults.add(body as unknown as FaultRule) });
    } catch (err) {
      return errorReply(400, "invalid_fault", (err as Error).message);
    }
  }
  if (path === "/__control/faults" && method === "DELETE") {
    state.faults.clear();
    return jsonReply(200, { ok: true });
  }
  if (path.startsWith("/__control/faults/") && method === "DELETE") {
    state.faults.remove(Number(path.slice("/__control/faults/".length)));
    return jsonReply(200, { ok: true });
  }
  if (path === "/__control/idp" && method === "GET") return jsonReply(200, state.idp.settings);
  if (path === "/__control/idp" && method === "POST") {
    const change: Partial<IdpSettings> = {};
    for (const [k, v] of Object.entries(body)) {
      if (!IDP_KEYS.includes(k as keyof IdpSettings)) return errorReply(400, "invalid_setting", `unknown setting ${k}`);
      (change as Record<string, unknown>)[k] = v;
    }
    return jsonReply(200, state.idp.configure(change));
  }
  if (path === "/__control/idp/expire-access" && method === "POST") {
    state.idp.expireAccessTokens();
    return jsonReply(200, { ok: true });
  }
  if (path === "/__control/idp/expire-refresh" && method === "POST") {
    state.idp.expireRefreshTokens();
    return jsonReply(200, { ok: true });
  }
  if (path === "/__control/tokens" && method === "POST") return jsonReply(200, state.idp.issueTokens());
  if (path === "/__control/session" && method === "POST") {
    const id = state.cookies.create(state.principal);
    return jsonReply(200, { name: SESSION_COOKIE, value: sessionCookieValue(id) });
  }
  if (path === "/__control/me" && method === "GET") return jsonReply(200, { me: state.me });
  if (path === "/__control/me" && method === "POST") {
    if (typeof body.scenario === "string") {
      if (!ME_SCENARIOS.includes(body.scenario as MeScenario)) return errorReply(400, "invalid_scenario", `one of ${ME_SCENARIOS.join(", ")}`);
      state.me = body.scenario as MeScenario;
    } else if (typeof body.reply === "object" && body.reply !== null) {
      state.me = body.reply as MeReply;
    } else return errorReply(400, "invalid_request", "give scenario or reply");
    return jsonReply(200, { me: state.me });
  }
  if (path === "/__control/reset" && method === "POST") {
    state.resetControls();
    return jsonReply(200, { ok: true });
  }
  if (path === "/__control/vault/generate" && method === "POST") {
    const checked = checkLargeVaultSpec(body);
    if (!checked.ok) return errorReply(400, "invalid_request", checked.reason);
    const org = typeof body.org === "string" ? body.org : POD_ORG_ID;
    const vault = state.vaults.get(org);
    if (!vault) return errorReply(404, "not_found", `no vault for ${org}`);
    return jsonReply(200, { ok: true, ...generateLargeVault(vault, checked.spec) });
  }
  if (path === "/__control/state" && method === "GET") {
    return jsonReply(200, { port: req.port, workDir: state.workDir, vaults: Object.fromEntries([...state.vaults].map(([o, v]) => [o, v.root])) });
  }
  return errorReply(404, "not_found", `no control endpoint ${method} ${path}`);
}
