// The Plan's endpoints: next steps (the vault's checklist lines), risks and the planner
// pages kept by date. Every write answers with JSON.
import { errorReply, jsonReply, type Reply } from "../http";
import { checkVaultPath } from "../vault/vaultPath";
import { refusedOverBase } from "../vault/writeBase";
import { collectNextSteps, setChecklistLine } from "./nextSteps";
import type { ApiContext } from "./routes";
import { isPodOrg, parseJsonBody, type ApiRoute } from "./routeTable";

function patchNextStep(ctx: ApiContext): Reply {
  const parsed = parseJsonBody(ctx.body);
  if (!parsed.ok) return errorReply(400, "invalid_json");
  const { source, line, checked } = parsed.value;
  if (typeof source !== "string" || typeof line !== "number" || !Number.isInteger(line) || typeof checked !== "boolean") {
    return errorReply(400, "invalid_request", "source, line and checked are required");
  }
  const path = checkVaultPath(source);
  if (!path.ok) return errorReply(400, "invalid_path", path.reason);
  const read = ctx.vault.read(path.path);
  if (!read.ok) return errorReply(read.status, "not_found", read.reason);
  const changed = setChecklistLine(read.value.toString("utf8"), line, checked);
  if (changed === null) return errorReply(409, "not_a_checklist_line", `line ${line} of ${path.path} is not a checklist item`);
  const written = ctx.vault.write(path.path, Buffer.from(changed, "utf8"));
  if (!written.ok) return errorReply(written.status, "write_failed", written.reason);
  return jsonReply(200, { ok: true, source: path.path, line, checked });
}

function patchRisk(ctx: ApiContext, id: string): Reply {
  const risk = isPodOrg(ctx) ? ctx.risks.find((r) => r.id === id) : undefined;
  if (!risk) return errorReply(404, "not_found", "no such risk");
  const parsed = parseJsonBody(ctx.body);
  if (!parsed.ok) return errorReply(400, "invalid_json");
  const { acked, status } = parsed.value;
  if (acked !== undefined && typeof acked !== "boolean") return errorReply(400, "invalid_request", "acked must be a boolean");
  if (status !== undefined && typeof status !== "string") return errorReply(400, "invalid_request", "status must be a string");
  if (acked !== undefined) risk.acked = acked;
  if (status !== undefined) risk.status = status;
  return jsonReply(200, { ok: true, risk });
}

const DATE = /^\d{4}-\d{2}-\d{2}$/;

/** A real calendar date written YYYY-MM-DD ("2026-02-30" is not one). */
export function isPlannerDate(date: string): boolean {
  if (!DATE.test(date)) return false;
  const parsed = new Date(`${date}T00:00:00Z`);
  return !Number.isNaN(parsed.getTime()) && parsed.toISOString().slice(0, 10) === date;
}

function plannerPath(date: string): string {
  return `planner/${date}.md`;
}

function readPlanner(ctx: ApiContext, date: string): Reply {
  if (!isPlannerDate(date)) return errorReply(400, "invalid_date", "dates are YYYY-MM-DD");
  const path = plannerPath(date);
  const read = ctx.vault.read(path);
  return jsonReply(200, { date, path, exists: read.ok, markdown: read.ok ? read.value.toString("utf8") : "" });
}

function writePlanner(ctx: ApiContext, date: string): Reply {
  if (!isPlannerDate(date)) return errorReply(400, "invalid_date", "dates are YYYY-MM-DD");
  const path = plannerPath(date);
  const refused = refusedOverBase(ctx.vault, path, ctx.body, ctx.basePrints ?? null);
  if (refused) return refused;
  const written = ctx.vault.write(path, ctx.body);
  if (!written.ok) return errorReply(written.status, "write_failed", written.reason);
  return jsonReply(200, { ok: true, date, path, size: written.value.size });
}

export const PlanRoutes: readonly ApiRoute[] = [
  { method: "GET", path: "/api/mobile/nextsteps", run: (ctx) => jsonReply(200, collectNextSteps(ctx.vault)) },
  { method: "PATCH", path: "/api/mobile/nextsteps", run: patchNextStep },
  { method: "GET", path: "/api/mobile/risks", run: (ctx) => jsonReply(200, { risks: isPodOrg(ctx) ? ctx.risks : [] }) },
  { method: "PATCH", path: "/api/mobile/risks/:param", run: patchRisk },
  { method: "GET", path: "/api/mobile/planner/:param", run: readPlanner },
  { method: "PUT", path: "/api/mobile/planner/:param", run: writePlanner },
];
