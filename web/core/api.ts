/**
 * API client: every request of the views to the service goes through here.
 *
 * - `apiBase`: fixed once at start; the empty text means the page's own origin.
 * - `apiHeaders`: bearer token and active organisation, read afresh for each request.
 * - `apiGetJson` … `apiDeleteJson`: one operation per kind of request, with cookies.
 * - `ApiError` / `RateLimitError` / `OfflineQueuedError` and `parseRetryAfter`.
 * A POST or PUT carrying a mutation id that cannot reach the service while the browser is
 * offline goes into the outbox (outbox.ts) and fails with `OfflineQueuedError`. A write to a
 * target that still has queued writes goes into the outbox behind them, even online, so an
 * older queued write can never land after it.
 */
import { readStored } from "./browserStorage";
import { originOf, pageHostname, serviceHosts, type ServiceHosts } from "./host";
import { MUTATION_ID_HEADER, newMutationId } from "./mutationId";
import { enqueue, hasQueuedFor, type NewOutboxEntry } from "./outbox";
import { writeBaseFor } from "./writeBases";
import { ACTIVE_ORG_KEY, API_BASE_KEY } from "./storageKeys";
import { getAccessToken } from "./tokens";

export const ACTIVE_ORG_HEADER = "X-Quelvo-Active-Org";
export const DEFAULT_TEXT_TYPE = "text/markdown; charset=utf-8";
const MAX_RETRY_AFTER_MS = 300_000;

/** A reply whose status is not 2xx. */
export class ApiError extends Error {
  readonly status: number;
  readonly payload: string;
  constructor(status: number, payload: string) {
    super(`api ${status}: ${payload.slice(0, 200)}`);
    this.status = status;
    this.payload = payload;
  }
}

/** Status 429 on a POST or PUT. */
export class RateLimitError extends Error {
  readonly retryAfterMs: number;
  readonly payload: string;
  constructor(retryAfterMs: number, payload = "") {
    super(`rate_limited retry_after_ms=${retryAfterMs}`);
    this.name = "RateLimitError";
    this.retryAfterMs = retryAfterMs;
    this.payload = payload;
  }
}

/** The write was put into the outbox and will be sent when the service can be reached, after any queued before it. */
export class OfflineQueuedError extends Error {
  constructor() {
    super("offline_queued");
  }
}

/** Milliseconds to wait from a "Retry-After" value (seconds or an HTTP date); 0 when unusable, at most five minutes. */
export function parseRetryAfter(value: string | null | undefined, now: number = Date.now()): number {
  if (!value) return 0;
  const text = value.trim();
  const candidate = /^\d+$/.test(text) ? Number(text) * 1000 : Date.parse(text) - now;
  if (!Number.isFinite(candidate) || candidate <= 0) return 0;
  return Math.min(candidate, MAX_RETRY_AFTER_MS);
}

/**
 * The API base: the page's own origin on the service's API and console hosts, else the pinned
 * "quelvo.api.base" setting, else the mobile API host's origin.
 */
export function computeApiBase(
  hostname: string | null,
  readSetting: (key: string) => string | null,
  hosts: ServiceHosts = serviceHosts,
): string {
  if (hostname === null) return "";
  if (hostname === hosts.mobileApiHost || hostname === hosts.consoleHost) return "";
  return readSetting(API_BASE_KEY) || originOf(hosts.mobileApiHost, hosts);
}

export const apiBase: string = computeApiBase(pageHostname(), readStored);

/** The active organisation as stored now, or null. */
export function storedActiveOrg(): string | null {
  return readStored(ACTIVE_ORG_KEY) || null;
}

/** The headers of the latest request, kept so a write can leave with the page without awaiting anything. */
let preparedHeaders: Record<string, string> | null = null;

export async function apiHeaders(): Promise<Record<string, string>> {
  const headers: Record<string, string> = {};
  const token = await getAccessToken();
  if (token) headers["Authorization"] = `Bearer ${token}`;
  const org = storedActiveOrg();
  if (org) headers[ACTIVE_ORG_HEADER] = org;
  preparedHeaders = { ...headers };
  return headers;
}

/** Reads the headers now so that `sendOnLeave` has them later; editors call it when they open. */
export async function prepareLeaveWrites(): Promise<void> {
  try {
    await apiHeaders();
  } catch {
    /* no token: a leave write goes without one and the kept copy stays */
  }
}

/** Browsers refuse keepalive bodies above 64 KiB in flight; larger texts rely on the kept copy. */
export const KEEPALIVE_BODY_LIMIT = 60 * 1024;

/**
 * Names the texts a text write's writer knew the file to hold (keptWrites' `textPrint`s,
 * comma-separated): the service refuses the write (409, nothing written) when the file holds
 * another text. A write sent as the page goes away carries it, since it cannot read first.
 */
export const WRITE_BASE_HEADER = "X-Quelvo-Base";

/**
 * Sends a write as the page goes away: one synchronous `fetch` with `keepalive`, using the
 * headers prepared earlier, so the request leaves before the page unloads. Nothing is awaited
 * and the reply is not read; the caller keeps its local copy until a later open sees the text
 * on the service (or, when `basePrints` made the service refuse it, keeps both texts). Returns
 * false when the body is too large to leave this way.
 */
export function sendOnLeave(
  method: "POST" | "PUT",
  path: string,
  body: string,
  contentType: string = DEFAULT_TEXT_TYPE,
  mutationId?: string,
  basePrints?: readonly string[],
): boolean {
  if (new Blob([body]).size > KEEPALIVE_BODY_LIMIT) return false;
  const headers: Record<string, string> = { ...(preparedHeaders ?? {}), "Content-Type": contentType, Accept: "application/json" };
  const org = storedActiveOrg();
  if (org) headers[ACTIVE_ORG_HEADER] = org;
  if (mutationId) headers[MUTATION_ID_HEADER] = mutationId;
  if (basePrints) headers[WRITE_BASE_HEADER] = basePrints.join(",");
  try {
    void fetch(apiBase + path, { method, headers, body, credentials: "include", keepalive: true }).catch(() => undefined);
    return true;
  } catch {
    return false;
  }
}

/**
 * Puts a write into the outbox whatever the network says, for a save that failed and is left
 * behind: the outbox sends it again later. Resolves when it is queued.
 */
export async function queueWrite(method: "POST" | "PUT", path: string, text: string, contentType: string, mutationId: string): Promise<void> {
  await enqueue(
    withBase({
      endpoint: path,
      payload: method === "PUT" ? { __text: text, __ct: contentType } : (JSON.parse(text) as unknown),
      mutation_id: mutationId,
      kind: "json",
      method,
      content_type: contentType,
      org: storedActiveOrg(),
    }),
  );
}

/** A queued text write carries the base its writer noted for the target, so the replay can check it. */
function withBase(entry: NewOutboxEntry): NewOutboxEntry {
  const base = entry.method === "PUT" ? writeBaseFor(entry.endpoint) : undefined;
  return base ? { ...entry, base } : entry;
}

/** JSON of a 2xx reply; an empty body (such as 204) is null. */
export async function readJsonReply(res: Response): Promise<unknown> {
  const text = await res.text();
  return text.trim() === "" ? null : (JSON.parse(text) as unknown);
}

async function failFor(res: Response): Promise<never> {
  throw new ApiError(res.status, await res.text());
}

function browserIsOffline(): boolean {
  return typeof navigator !== "undefined" && navigator.onLine === false;
}

async function send(path: string, init: RequestInit): Promise<Response> {
  return fetch(apiBase + path, { ...init, credentials: "include" });
}

export async function apiGetJson(path: string): Promise<unknown> {
  const res = await send(path, { method: "GET", headers: { ...(await apiHeaders()), Accept: "application/json" } });
  if (!res.ok) return failFor(res);
  return readJsonReply(res);
}

/** The 2xx reply itself, for the caller to read as text or bytes. */
export async function apiGetRaw(path: string): Promise<Response> {
  const res = await send(path, { method: "GET", headers: await apiHeaders() });
  if (!res.ok) return failFor(res);
  return res;
}

/** An object URL of the reply's bytes; the caller revokes it. */
export async function apiGetBlobUrl(path: string): Promise<string> {
  const res = await apiGetRaw(path);
  return URL.createObjectURL(await res.blob());
}

interface WriteRequest {
  method: "POST" | "PUT";
  path: string;
  body: string;
  contentType: string;
  mutationId?: string;
  /** What the outbox keeps as the entry's payload. */
  queuedPayload: unknown;
}

function outboxEntryOf(write: WriteRequest, mutationId: string, org: string | null): NewOutboxEntry {
  return withBase({
    endpoint: write.path,
    payload: write.queuedPayload,
    mutation_id: mutationId,
    kind: "json",
    method: write.method,
    content_type: write.contentType,
    org,
  });
}

async function sendWrite(write: WriteRequest): Promise<unknown> {
  const org = storedActiveOrg();
  if (await hasQueuedFor({ method: write.method, endpoint: write.path, org })) {
    // Sending now would let the older queued write land later and undo this one.
    await enqueue(outboxEntryOf(write, write.mutationId || newMutationId(), org));
    throw new OfflineQueuedError();
  }
  const headers: Record<string, string> = {
    ...(await apiHeaders()),
    "Content-Type": write.contentType,
    Accept: "application/json",
  };
  if (write.mutationId) headers[MUTATION_ID_HEADER] = write.mutationId;
  let res: Response;
  try {
    res = await send(write.path, { method: write.method, headers, body: write.body });
  } catch (transportFailure) {
    // Only a request that never got a reply is queued: a reply, even an error, means the service saw it.
    if (!write.mutationId || !browserIsOffline()) throw transportFailure;
    await enqueue(outboxEntryOf(write, write.mutationId, org));
    throw new OfflineQueuedError();
  }
  if (res.status === 429) throw new RateLimitError(parseRetryAfter(res.headers.get("Retry-After")), await res.text());
  if (!res.ok) return failFor(res);
  return readJsonReply(res);
}

export function apiPostJson(path: string, body: unknown, mutationId?: string): Promise<unknown> {
  return sendWrite({
    method: "POST",
    path,
    body: JSON.stringify(body),
    contentType: "application/json",
    mutationId,
    queuedPayload: body,
  });
}

export function apiPutText(
  path: string,
  text: string,
  contentType: string = DEFAULT_TEXT_TYPE,
  mutationId?: string,
): Promise<unknown> {
  return sendWrite({
    method: "PUT",
    path,
    body: text,
    contentType,
    mutationId,
    queuedPayload: { __text: text, __ct: contentType },
  });
}

export async function apiPatchJson(path: string, body: unknown): Promise<unknown> {
  const res = await send(path, {
    method: "PATCH",
    headers: { ...(await apiHeaders()), "Content-Type": "application/json", Accept: "application/json" },
    body: JSON.stringify(body),
  });
  if (!res.ok) return failFor(res);
  return readJsonReply(res);
}

export async function apiDeleteJson(path: string): Promise<unknown> {
  const res = await send(path, { method: "DELETE", headers: { ...(await apiHeaders()), Accept: "application/json" } });
  if (!res.ok) return failFor(res);
  return readJsonReply(res);
}
