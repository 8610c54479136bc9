// The local stand-in for the service: one HTTP server on loopback that answers by Host header.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { createHash } from "node:crypto";
import { cpSync, existsSync, mkdtempSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import {
  errorReply, headerText, jsonReply, parseCookies, readBody, textReply, writeReply, type Headers, type Reply,
} from "./http";
import { IdentityProvider, type Principal } from "./idp/identityProvider";
import { readGrantFile, writeGrantFile } from "./idp/grantFile";
import { approvePage, refusalPage } from "./idp/authorizePage";
import { allowedOrigins, corsHeaders, originAccepted, preflight } from "./cors";
import { ADOPT_PATH, CookieSessions, SESSION_COOKIE, clearedSessionCookie, consolePage, sessionCookie } from "./consoleSite";
import { serveStatic } from "./staticSite";
import { FaultTable, splitBody, type FaultRule } from "./control/faults";
import { RequestLog } from "./control/requestLog";
import { MutationLedger } from "./control/idempotency";
import { handleControl } from "./control/controlApi";
import { MeetingStore } from "./api/meetingStore";
import { routeApi } from "./api/routes";
import { ORGANIZATIONS, OWNER, POD_ORG_ID, RISKS, type MeReply, type MeScenario, type Risk } from "./api/sampleData";
import { ConversationStore, seedConversations } from "./chat/conversations";
import { encodeStream, eventBoundaries, type SseFraming } from "./chat/sse";
import { VaultStore } from "./vault/vaultStore";
import { basePrintsFromHeader, WRITE_BASE_HEADER } from "./vault/writeBase";
import { generateSampleBinaries } from "./sample/generateBinaries";
import { OfficeConverter } from "./convert/officeToPdf";
import { convertToPdfReply } from "./convert/convertRoute";
import { heldKindOf, KeptState, needsSeed } from "./store/keptState";
import { lockDataFolder } from "./store/dataFolder";
import { FileJournal, realDisk, type Disk } from "./store/fileJournal";

export const HOSTS = { app: "app.localhost", api: "m.localhost", console: "console.localhost" } as const;

export const REPO_ROOT = resolve(fileURLToPath(new URL(".", import.meta.url)), "../..");
export const COMMITTED_VAULT = join(REPO_ROOT, "local-service", "vault");

export interface ServiceOptions {
  /** 0 picks a free port. */
  port?: number;
  /** The built web app (default <repo>/dist). */
  dist?: string;
  /** Pause between the events of an answer stream, in milliseconds. */
  eventGapMs?: number;
  /**
   * File that keeps the issued grants across runs, so a restarted service still accepts the
   * tokens it handed out (default: none, every run starts without sign-ins).
   */
  grantsFile?: string;
  /**
   * Folder that keeps what the service accepts (vaults, meetings, conversations, risks, replies
   * of mutation ids) across runs, seeded from the sample on first use. Default: a fresh
   * temporary folder, removed when the service closes.
   */
  dataDir?: string;
  /** Where written files take room (tests put in a disk that runs out). */
  disk?: Disk;
}

export class ServiceState {
  readonly idp: IdentityProvider;
  readonly log = new RequestLog();
  readonly faults = new FaultTable();
  readonly ledger = new MutationLedger();
  readonly cookies = new CookieSessions();
  readonly principal: Principal = { userId: OWNER.id, orgIds: ORGANIZATIONS.map((o) => o.id) };
  readonly vaults = new Map<string, VaultStore>();
  readonly conversations: ConversationStore;
  readonly converter = new OfficeConverter();
  risks = new Map<string, Risk[]>();
  meetings = new Map<string, MeetingStore>();
  me: MeScenario | MeReply = "default";
  /** Where accepted writes are kept across runs, when the service keeps them. */
  kept: KeptState | null = null;

  constructor(readonly workDir: string, readonly disk: Disk = realDisk) {
    this.idp = new IdentityProvider(this.principal);
    this.conversations = new ConversationStore(seedConversations(POD_ORG_ID, Date.now()));
    this.resetRisks();
    this.resetMeetings();
  }

  resetRisks(): void {
    this.risks = new Map(ORGANIZATIONS.map((o) => [o.id, o.id === POD_ORG_ID ? RISKS.map((r) => ({ ...r })) : []]));
  }

  resetMeetings(): void {
    this.meetings = new Map(ORGANIZATIONS.map((o) => [o.id, o.id === POD_ORG_ID ? MeetingStore.sample(Date.now()) : new MeetingStore()]));
  }

  /** Control state back to defaults; the vault and conversations stay as they are. */
  resetControls(): void {
    this.log.clear();
    this.faults.clear();
    this.idp.reset();
    this.cookies.clear();
    this.ledger.clear();
    this.me = "default";
    this.resetRisks();
    this.resetMeetings();
    this.kept?.keepAll(this);
  }

  /**
   * A way back to what the service shows of `org` now, of the kind a write to `path` may change:
   * its meetings, its risks or the conversations (a vault write changes only files, which the
   * write's journal puts back).
   */
  checkpoint(org: string, path: string): () => void {
    const kind = heldKindOf(path);
    const meetings = kind === "meetings" ? this.meetings.get(org)?.checkpoint() : undefined;
    const riskList = kind === "risks" ? this.risks.get(org) : undefined;
    const risks = riskList?.map((r) => [r, { ...r }] as const);
    const conversations = kind === "conversations" ? this.conversations.checkpoint() : undefined;
    return () => {
      meetings?.();
      if (riskList && risks) {
        riskList.splice(0, riskList.length, ...risks.map(([r]) => r));
        for (const [risk, fields] of risks) Object.assign(risk, fields);
      }
      conversations?.();
    };
  }

  vaultOf(org: string): VaultStore {
    const vault = this.vaults.get(org);
    if (!vault) throw new Error(`no vault for ${org}`);
    return vault;
  }
}

/** Writes the sample vaults into `root`: the committed sample plus the generated binary documents. */
async function seedVaults(root: string): Promise<void> {
  const podRoot = join(root, POD_ORG_ID);
  cpSync(COMMITTED_VAULT, podRoot, { recursive: true });
  await generateSampleBinaries(podRoot);
  for (const org of ORGANIZATIONS) {
    if (org.id === POD_ORG_ID) continue;
    new VaultStore(join(root, org.id)).write(
      "README.md", Buffer.from(`# ${org.name}\n\nThis workspace has no pod yet. Notes you add here stay in ${org.name}.\n`),
    );
  }
}

/**
 * The vaults under `dataDir`/vaults, seeded from the sample when there are none yet and `seed`
 * allows (a folder that holds other data of the service gets empty vaults instead). The seed
 * is written beside them and moved in place whole, so a start cut short seeds again next time.
 */
export async function prepareVaults(dataDir: string, seed = true): Promise<Map<string, VaultStore>> {
  const root = join(dataDir, "vaults");
  if (!existsSync(root) && seed) {
    const seeding = join(dataDir, ".vaults-seeding");
    rmSync(seeding, { recursive: true, force: true });
    await seedVaults(seeding);
    renameSync(seeding, root);
  }
  return new Map(ORGANIZATIONS.map((org) => [org.id, new VaultStore(join(root, org.id))]));
}

/** A write the API refused: whatever it changed on the way is put back before the refusal goes out. */
class RefusedWrite extends Error {
  constructor(readonly reply: Reply) {
    super(`refused with ${reply.status}`);
  }
}

const sleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

function isLoopback(address: string | undefined): boolean {
  return !!address && (address.startsWith("127.") || address === "::1" || address === "::ffff:127.0.0.1" || address.startsWith("::ffff:127."));
}

/** Only loopback names are answered, so a page whose DNS name is rebound to 127.0.0.1 gets nothing. */
export function isServedHost(hostname: string): boolean {
  return hostname === "localhost" || hostname.endsWith(".localhost") || hostname === "127.0.0.1" || hostname === "[::1]";
}

function hostnameOf(req: IncomingMessage): string {
  const host = headerText(req, "host").toLowerCase();
  if (host.startsWith("[")) return host.slice(0, host.indexOf("]") + 1);
  const colon = host.lastIndexOf(":");
  return colon >= 0 ? host.slice(0, colon) : host;
}

function queryObject(query: URLSearchParams): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [k, v] of query) out[k] = v;
  return out;
}

function headerObject(req: IncomingMessage): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [k, v] of Object.entries(req.headers)) if (v !== undefined) out[k] = Array.isArray(v) ? v.join(", ") : v;
  return out;
}

function injectedReply(rule: FaultRule): Reply {
  const status = rule.status ?? 500;
  const headers: Headers = rule.retryAfter !== undefined ? { "Retry-After": rule.retryAfter } : {};
  if (rule.body === undefined) return jsonReply(status, { error: "injected_fault" }, headers);
  if (typeof rule.body === "string") return textReply(status, rule.body, "text/plain; charset=utf-8", headers);
  return jsonReply(status, rule.body, headers);
}

/** Writes pieces one after another, pausing between them; stops early when the client is gone. */
async function writePieces(res: ServerResponse, pieces: Buffer[], gapMs: number, cutAfterBytes: number | undefined): Promise<void> {
  let sent = 0;
  for (let i = 0; i < pieces.length; i++) {
    if (res.destroyed) return;
    let piece = pieces[i]!;
    if (cutAfterBytes !== undefined && sent + piece.length >= cutAfterBytes) {
      piece = piece.subarray(0, cutAfterBytes - sent);
      if (piece.length > 0) await new Promise<void>((r) => res.write(piece, () => r()));
      await sleep(gapMs);
      res.socket?.destroy();
      return;
    }
    await new Promise<void>((r) => res.write(piece, () => r()));
    sent += piece.length;
    if (gapMs > 0 && i < pieces.length - 1) await sleep(gapMs);
  }
  res.end();
}

export interface LocalService {
  port: number;
  /** Origin of one of the service's hosts, e.g. origin("app") = http://app.localhost:PORT. */
  origin(host: keyof typeof HOSTS): string;
  state: ServiceState;
  dist: string;
  close(): Promise<void>;
}

export async function createLocalService(options: ServiceOptions = {}): Promise<LocalService> {
  const dist = resolve(options.dist ?? process.env.QUELVO_DIST ?? join(REPO_ROOT, "dist"));
  const eventGapMs = options.eventGapMs ?? 12;
  const keptDir = options.dataDir ? resolve(options.dataDir) : null;
  const lock = keptDir ? lockDataFolder(keptDir) : null;
  if (lock && !lock.ok) throw new Error(lock.reason);
  const workDir = keptDir ?? mkdtempSync(join(tmpdir(), "quelvo-service-"));
  const state = new ServiceState(workDir, options.disk);
  try {
    const stateDir = keptDir ? join(keptDir, "state") : null;
    for (const [org, vault] of await prepareVaults(workDir, !stateDir || needsSeed(stateDir))) state.vaults.set(org, vault);
    if (stateDir) {
      const kept = new KeptState(stateDir, { disk: options.disk });
      kept.loadInto(state);
      state.kept = kept;
    }
  } catch (err) {
    if (lock?.ok) lock.release();
    throw err;
  }
  const grantsFile = options.grantsFile;
  if (grantsFile) {
    const earlier = readGrantFile(grantsFile, (message) => console.error(`local service: ${message}`));
    if (earlier) state.idp.restore(earlier);
    state.idp.onGrantsChanged = () => {
      try {
        writeGrantFile(grantsFile, state.idp.snapshot());
      } catch (err) {
        console.error(`local service: sign-ins could not be kept in ${grantsFile}: ${err instanceof Error ? err.message : String(err)}`);
      }
    };
  }

  let port = 0;
  let origins = new Set<string>();
  const origin = (host: keyof typeof HOSTS) => `http://${HOSTS[host]}:${port}`;

  async function handle(req: IncomingMessage, res: ServerResponse): Promise<void> {
    const method = (req.method ?? "GET").toUpperCase();
    const url = new URL(req.url ?? "/", "http://service.invalid");
    const path = url.pathname;
    const host = hostnameOf(req);
    const body = await readBody(req);
    if (!isServedHost(host)) return writeReply(res, errorReply(421, "unknown_host", `this service does not answer for "${host}"`));

    if (path.startsWith("/__control/")) {
      // Tests call the control API directly; a request a web page makes (it carries an Origin) is refused.
      if (!isLoopback(req.socket.remoteAddress) || req.headers.origin !== undefined) {
        return writeReply(res, errorReply(403, "forbidden"));
      }
      return writeReply(res, handleControl(state, { method, path, query: url.searchParams, body, port }));
    }

    const logged = state.log.record(
      { method, host, path, query: queryObject(url.searchParams), headers: headerObject(req) },
      body,
    );
    const finish = (reply: Reply, extra: Headers = {}) => {
      logged.status = reply.status;
      writeReply(res, reply, extra);
    };

    const requestOrigin = headerText(req, "origin");
    if (!originAccepted(requestOrigin, `http://${headerText(req, "host")}`, origins)) {
      return finish(errorReply(403, "cors_refused", `requests from ${requestOrigin} are not accepted`));
    }
    if (method === "OPTIONS" && req.headers["access-control-request-method"]) {
      const answer = preflight(
        requestOrigin, origins, headerText(req, "access-control-request-method"), headerText(req, "access-control-request-headers"),
      );
      return finish(answer.allowed ? { status: 204, headers: answer.headers, body: Buffer.alloc(0) } : errorReply(403, "cors_refused"));
    }
    const cors = corsHeaders(requestOrigin, origins);

    const fault = state.faults.take(method, path);
    if (fault?.delayMs) await sleep(fault.delayMs);
    if (fault?.cut === "before-reply") {
      logged.status = 0;
      req.socket.destroy();
      return;
    }
    if (fault && fault.status !== undefined) return finish(injectedReply(fault), cors);

    const reply = await route(req, method, path, host, url.searchParams, body);
    if ("stream" in reply) {
      logged.status = 200;
      const framing: SseFraming = { crlf: !!fault?.crlf, unterminated: !!fault?.unterminated };
      const bytes = encodeStream(reply.stream, framing);
      const custom = fault && (fault.splitAt || fault.chunkSize);
      const pieces = custom ? splitBody(bytes, fault) : splitBody(bytes, { splitAt: eventBoundaries(reply.stream, framing) });
      res.writeHead(200, {
        "Content-Type": "text/event-stream; charset=utf-8",
        "Cache-Control": "no-cache",
        "X-Accel-Buffering": "no",
        ...cors,
      });
      res.flushHeaders();
      if (fault?.cut === "after-headers") {
        await sleep(20);
        res.socket?.destroy();
        return;
      }
      return writePieces(res, pieces, fault?.chunkDelayMs ?? eventGapMs, fault?.cutAfterBytes);
    }
    logged.status = reply.status;
    if (fault && (fault.cut === "after-headers" || fault.cutAfterBytes !== undefined || fault.splitAt || fault.chunkSize)) {
      res.writeHead(reply.status, { ...reply.headers, ...cors, "Content-Length": String(reply.body.length) });
      res.flushHeaders();
      if (fault.cut === "after-headers") {
        await sleep(20);
        res.socket?.destroy();
        return;
      }
      return writePieces(res, splitBody(reply.body, fault), fault.chunkDelayMs ?? 10, fault.cutAfterBytes);
    }
    writeReply(res, reply, cors);
  }

  async function route(
    req: IncomingMessage, method: string, path: string, host: string, query: URLSearchParams, body: Buffer,
  ): Promise<Reply | { stream: unknown[] }> {
    if (path === "/oauth2/authorize" && (method === "GET" || method === "HEAD")) {
      const outcome = state.idp.authorize(query);
      if (outcome.kind === "refuse") return textReply(outcome.status, refusalPage(outcome.message), "text/html; charset=utf-8");
      if (!outcome.approved || state.idp.settings.answer === "redirect") return { status: 302, headers: { Location: outcome.url }, body: Buffer.alloc(0) };
      return textReply(200, approvePage(outcome.url, OWNER.name), "text/html; charset=utf-8", { "Cache-Control": "no-store" });
    }
    if (path === "/oauth2/token") {
      if (method !== "POST") return errorReply(405, "invalid_request", "use POST");
      const type = headerText(req, "content-type").split(";")[0]!.trim().toLowerCase();
      if (type !== "application/x-www-form-urlencoded") {
        return errorReply(400, "invalid_request", "the token endpoint takes application/x-www-form-urlencoded");
      }
      const outcome = state.idp.token(new URLSearchParams(body.toString("utf8")));
      return jsonReply(outcome.status, outcome.body, { Pragma: "no-cache" });
    }
    if (path.startsWith("/api/")) return api(req, method, path, query, body);
    if (path === ADOPT_PATH && method === "GET" && (host === HOSTS.app || host === HOSTS.api)) return adoptSession(host, query);
    if (host === HOSTS.console) {
      const cookieId = parseCookies(headerText(req, "cookie")).get(SESSION_COOKIE);
      const action = consolePage({
        method, path, signedInAs: state.cookies.lookup(cookieId), ownerName: OWNER.name, appOrigin: origin("app"),
      });
      if (action.signIn) {
        const id = state.cookies.create(state.principal);
        const ticket = state.cookies.ticketFor(id, [HOSTS.app, HOSTS.api]);
        return {
          status: 303,
          headers: { Location: `${origin("app")}${ADOPT_PATH}?ticket=${encodeURIComponent(ticket)}`, "Set-Cookie": sessionCookie(id) },
          body: Buffer.alloc(0),
        };
      }
      if (action.signOut) {
        state.cookies.end(cookieId);
        return { ...action.reply, headers: { ...action.reply.headers, "Set-Cookie": clearedSessionCookie() } };
      }
      return action.reply;
    }
    if (host === HOSTS.app && (method === "GET" || method === "HEAD")) return serveStatic(dist, path);
    return errorReply(404, "not_found", `nothing at ${method} ${path}`);
  }

  /** One hop of the console's hand-over: plant the session cookie on this host, then go on. */
  function adoptSession(host: string, query: URLSearchParams): Reply {
    const ticket = query.get("ticket") ?? "";
    const id = state.cookies.redeem(ticket, host);
    if (!id) return textReply(400, "This sign-in link has expired. Sign in on the console again.");
    const next = host === HOSTS.app ? `${origin("api")}${ADOPT_PATH}?ticket=${encodeURIComponent(ticket)}` : `${origin("console")}/`;
    return { status: 303, headers: { Location: next, "Set-Cookie": sessionCookie(id), "Cache-Control": "no-store" }, body: Buffer.alloc(0) };
  }

  async function api(
    req: IncomingMessage, method: string, path: string, query: URLSearchParams, body: Buffer,
  ): Promise<Reply | { stream: unknown[] }> {
    const authorization = headerText(req, "authorization");
    let principal: Principal | null;
    if (authorization) {
      const m = /^Bearer\s+(\S+)$/i.exec(authorization);
      principal = m ? state.idp.authenticate(m[1]!) : null;
    } else {
      principal = state.cookies.lookup(parseCookies(headerText(req, "cookie")).get(SESSION_COOKIE));
    }
    if (!principal) return errorReply(401, "unauthorized", "sign in or send a valid bearer token");

    const asked = headerText(req, "x-quelvo-active-org") || query.get("org") || "";
    const org = asked || (principal.orgIds.includes(POD_ORG_ID) ? POD_ORG_ID : principal.orgIds[0] ?? "");
    if (!principal.orgIds.includes(org)) return errorReply(403, "forbidden", `not a member of organisation "${org}"`);

    const mutationId = headerText(req, "x-quelvo-mutation-id");
    const remembers = mutationId !== "" && (method === "POST" || method === "PUT");
    const scope = `${principal.userId}/${org}`;
    const fingerprint = `${method} ${path}?${query.toString()} ${createHash("sha256").update(body).digest("hex")}`;
    if (remembers) {
      const seen = state.ledger.lookup(scope, mutationId, fingerprint);
      if (seen === "conflict") return errorReply(409, "mutation_id_reused", "this mutation id was used for a different request");
      if (seen) return { ...seen, headers: { ...seen.headers, "X-Quelvo-Replayed": "true" } };
    }
    if (method === "POST" && path === "/api/desktop/convert") return convertToPdfReply(state.converter, state.vaultOf(org), body);
    const context = {
      method, path, query, body, principal, org,
      vault: state.vaultOf(org), conversations: state.conversations, risks: state.risks.get(org) ?? [],
      meetings: state.meetings.get(org) ?? new MeetingStore(),
      me: state.me, now: Date.now(), basePrints: basePrintsFromHeader(headerText(req, WRITE_BASE_HEADER)),
    };
    if (method === "GET" || method === "HEAD") return routeApi(context);

    // A write is kept before it is shown: its files change through one journal, then the reply
    // of its mutation id is written down last. When any of that fails (a full disk), the files
    // and what the service shows are put back, and the id stays unanswered for a retry.
    const journal = state.kept?.journal() ?? new FileJournal(state.disk);
    const putBack = state.checkpoint(org, path);
    let result: ReturnType<typeof routeApi>;
    try {
      result = routeApi({ ...context, vault: context.vault.within(journal) });
      if (!("stream" in result) && (result.status < 200 || result.status >= 300)) throw new RefusedWrite(result);
      state.kept?.afterWrite(state, org, path, journal);
      if (remembers && !("stream" in result)) {
        state.kept?.remember({ key: MutationLedger.key(scope, mutationId), fingerprint, reply: result }, journal);
      }
    } catch (err) {
      for (const failure of journal.undo()) console.error(`local service: a failed write could not be put back: ${failure.message}`);
      putBack();
      if (err instanceof RefusedWrite) return err.reply;
      throw err;
    }
    journal.finish();
    if (remembers && !("stream" in result)) {
      state.ledger.remember(scope, mutationId, fingerprint, result);
      state.kept?.compactLedger(state.ledger);
    }
    return result;
  }

  const server: Server = createServer((req, res) => {
    handle(req, res).catch((err: unknown) => {
      if (!res.headersSent) writeReply(res, errorReply(500, "internal_error", err instanceof Error ? err.message : String(err)));
      else res.destroy();
    });
  });
  // Answer streams may stay open; do not let idle timeouts cut them.
  server.requestTimeout = 0;
  server.headersTimeout = 60_000;

  await new Promise<void>((resolveListen, reject) => {
    server.once("error", reject);
    server.listen(options.port ?? 8787, "127.0.0.1", () => resolveListen());
  }).catch((err: unknown) => {
    if (lock?.ok) lock.release();
    throw err;
  });
  port = (server.address() as AddressInfo).port;
  origins = allowedOrigins(HOSTS.app, port);
  writeFileSync(join(workDir, "port"), String(port));

  return {
    port,
    origin,
    state,
    dist,
    close: () =>
      new Promise<void>((done) => {
        server.closeAllConnections();
        server.close(() => {
          state.converter.dispose();
          if (lock?.ok) lock.release();
          else rmSync(workDir, { recursive: true, force: true });
          done();
        });
      }),
  };
}
