// The service's API under /api/mobile and /api/desktop.
import { bytesReply, errorReply, jsonReply, type Reply } from "../http";
import type { Principal } from "../idp/identityProvider";
import { checkVaultPath } from "../vault/vaultPath";
import { contentTypeFor } from "../vault/contentTypes";
import { slugify, type VaultStore } from "../vault/vaultStore";
import { refusedOverBase } from "../vault/writeBase";
import { answerQuestion, parseChatRequest, type ChatStreamEvent } from "../chat/assistant";
import type { ConversationStore } from "../chat/conversations";
import { MeetingRoutes } from "./meetingRoutes";
import type { MeetingStore } from "./meetingStore";
import { collectNextSteps } from "./nextSteps";
import { ListRoutes } from "./listRoutes";
import { PlanRoutes } from "./planRoutes";
import { isPodOrg, routeRequest, type ApiRoute } from "./routeTable";
import { SessionRoutes } from "./sessionRoutes";
import {
  MODELS, PROJECTS, meReply,
  type MeReply, type MeScenario, type Risk,
} from "./sampleData";

export interface ApiContext {
  method: string;
  path: string;
  query: URLSearchParams;
  body: Buffer;
  principal: Principal;
  org: string;
  vault: VaultStore;
  conversations: ConversationStore;
  risks: Risk[];
  meetings: MeetingStore;
  me: MeScenario | MeReply;
  now: number;
  /** The prints of the texts a text write's writer knew ("X-Quelvo-Base"), or null for an unchecked write. */
  basePrints?: string[] | null;
}

/** A route either answers at once or streams events. */
export type ApiResult = Reply | { stream: ChatStreamEvent[] };

function parseJson(body: Buffer): { ok: true; value: unknown } | { ok: false } {
  try {
    return { ok: true, value: JSON.parse(body.toString("utf8")) };
  } catch {
    return { ok: false };
  }
}

function vaultPathParam(ctx: ApiContext, name: string, allowRoot: boolean): { ok: true; path: string } | { ok: false; reply: Reply } {
  const raw = ctx.query.get(name);
  if (raw === null && !allowRoot) return { ok: false, reply: errorReply(400, "invalid_path", `${name} is required`) };
  const checked = checkVaultPath(raw ?? "", { allowTrailingSlash: allowRoot });
  if (!checked.ok) return { ok: false, reply: errorReply(400, "invalid_path", checked.reason) };
  if (!allowRoot && checked.path === "") return { ok: false, reply: errorReply(400, "invalid_path", `${name} is empty`) };
  return checked;
}

/** The endpoint tables of the areas, tried before the single routes below. */
const ApiRouteTables: ReadonlyArray<readonly ApiRoute[]> = [PlanRoutes, SessionRoutes, MeetingRoutes, ListRoutes];

function projects(ctx: ApiContext): Reply {
  if (!isPodOrg(ctx)) return jsonReply(200, { projects: [] });
  const steps = collectNextSteps(ctx.vault).groups.flatMap((g) => g.items);
  const files = ctx.vault.allFiles();
  return jsonReply(200, {
    projects: PROJECTS.map((p) => ({
      ...p,
      next_steps: steps.filter((s) => s.project === p.id && !s.checked).length,
      files: files.filter((f) => f.startsWith(`projects/${p.slug}/`)).length,
    })),
  });
}

function vaultTree(ctx: ApiContext): Reply {
  const prefix = vaultPathParam(ctx, "prefix", true);
  if (!prefix.ok) return prefix.reply;
  const listed = ctx.vault.list(prefix.path);
  if (!listed.ok) return errorReply(listed.status, listed.status === 404 ? "not_found" : "invalid_path", listed.reason);
  return jsonReply(200, { prefix: prefix.path, nodes: listed.value });
}

function vaultFile(ctx: ApiContext): Reply {
  const path = vaultPathParam(ctx, "path", false);
  if (!path.ok) return path.reply;
  if (ctx.method === "GET" || ctx.method === "HEAD") {
    const read = ctx.vault.read(path.path);
    if (!read.ok) return errorReply(read.status, read.status === 404 ? "not_found" : "invalid_path", read.reason);
    return bytesReply(200, read.value, contentTypeFor(path.path), { "Cache-Control": "no-store" });
  }
  if (ctx.method === "PUT") {
    const refused = refusedOverBase(ctx.vault, path.path, ctx.body, ctx.basePrints ?? null);
    if (refused) return refused;
    const written = ctx.vault.write(path.path, ctx.body);
    if (!written.ok) return errorReply(written.status, "write_failed", written.reason);
    return jsonReply(written.value.created ? 201 : 200, { ok: true, path: path.path, size: written.value.size, created: written.value.created });
  }
  if (ctx.method === "DELETE") {
    const removed = ctx.vault.delete(path.path);
    if (!removed.ok) return errorReply(removed.status, removed.status === 404 ? "not_found" : "delete_failed", removed.reason);
    return jsonReply(200, { ok: true, path: path.path, deleted: true });
  }
  return errorReply(405, "method_not_allowed");
}

function createNote(ctx: ApiContext): Reply {
  const parsed = parseJson(ctx.body);
  if (!parsed.ok || typeof parsed.value !== "object" || parsed.value === null) return errorReply(400, "invalid_json");
  const { title, body, folder } = parsed.value as Record<string, unknown>;
  if (title !== undefined && typeof title !== "string") return errorReply(400, "invalid_request", "title must be a string");
  if (body !== undefined && typeof body !== "string") return errorReply(400, "invalid_request", "body must be a string");
  if (folder !== undefined && typeof folder !== "string") return errorReply(400, "invalid_request", "folder must be a string");
  const checked = checkVaultPath(folder ?? "notes", { allowTrailingSlash: true });
  if (!checked.ok) return errorReply(400, "invalid_path", checked.reason);
  const path = ctx.vault.freshPath(checked.path, slugify(title ?? ""), "md");
  const text = body ?? "";
  const written = ctx.vault.write(path, Buffer.from(text === "" ? `# ${title || "Untitled note"}\n` : text, "utf8"));
  if (!written.ok) return errorReply(written.status, "write_failed", written.reason);
  return jsonReply(201, { ok: true, path, title: title || "Untitled note" });
}

function chat(ctx: ApiContext): ApiResult {
  const parsed = parseJson(ctx.body);
  if (!parsed.ok) return errorReply(400, "invalid_json");
  const request = parseChatRequest(parsed.value);
  if (!request.ok) return errorReply(400, "invalid_request", request.reason);
  return { stream: answerQuestion(ctx.org, request.request, ctx.vault, ctx.conversations) };
}

function decodeSegment(segment: string): string | null {
  try {
    return decodeURIComponent(segment);
  } catch {
    return null;
  }
}

export function routeApi(ctx: ApiContext): ApiResult {
  const { method, path } = ctx;
  const routed = routeRequest(ApiRouteTables, ctx);
  if (routed) return routed;
  const is = (m: string | string[], p: string) => (Array.isArray(m) ? m.includes(method) : m === method) && path === p;

  if (is("POST", "/api/desktop/chat") || is("POST", "/api/mobile/chat")) return chat(ctx);
  if (is("GET", "/api/mobile/me")) {
    return jsonReply(200, typeof ctx.me === "string" ? meReply(ctx.me) : ctx.me);
  }
  if (is("GET", "/api/mobile/orgs")) {
    const me = typeof ctx.me === "string" ? meReply(ctx.me) : ctx.me;
    return jsonReply(200, { orgs: me.orgs });
  }
  if (is("GET", "/api/mobile/projects")) return projects(ctx);
  if (is("GET", "/api/mobile/llm-registry")) return jsonReply(200, { llms: MODELS });
  if (is("GET", "/api/mobile/chat/sessions")) {
    return jsonReply(200, {
      sessions: ctx.conversations.list(ctx.org).map((c) => ({
        chat_id: c.chat_id, title: c.title, llm_id: c.llm_id, llm_label: c.llm_label,
        turn_count: c.messages.filter((m) => m.role === "user").length, updated_at: c.updated_at,
      })),
    });
  }
  if (is("GET", "/api/mobile/vault/tree")) return vaultTree(ctx);
  if (is(["GET", "HEAD", "PUT", "DELETE"], "/api/mobile/vault/file")) return vaultFile(ctx);
  if (is("POST", "/api/mobile/notes")) return createNote(ctx);

  const tail = (prefix: string): string | null => {
    if (!path.startsWith(prefix)) return null;
    const rest = path.slice(prefix.length);
    return rest === "" || rest.includes("/") ? null : decodeSegment(rest);
  };
  const chatId = tail("/api/mobile/chat/");
  if (chatId !== null && method === "GET") {
    const convo = ctx.conversations.get(ctx.org, chatId);
    if (!convo) return errorReply(404, "not_found", "no such conversation");
    return jsonReply(200, { chat_id: convo.chat_id, llm_id: convo.llm_id, messages: convo.messages });
  }

  return errorReply(404, "not_found", `no endpoint ${method} ${path}`);
}
