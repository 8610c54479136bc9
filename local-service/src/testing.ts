// Starts the local service inside a test process and gives tests its control handles.
import { request as httpRequest } from "node:http";
import { createLocalService, HOSTS, type ServiceOptions } from "./server";
import { POD_ORG_ID, type MeReply, type MeScenario } from "./api/sampleData";
import type { FaultRule } from "./control/faults";
import type { LoggedRequest } from "./control/requestLog";
import type { IdpSettings } from "./idp/settings";
import type { TokenReply } from "./idp/identityProvider";
import { callbackFromPage } from "./idp/authorizePage";
import { SESSION_COOKIE } from "./consoleSite";
import { sessionCookieValue } from "./control/sessionCookie";
import { checkLargeVaultSpec, generateLargeVault, type LargeVaultResult, type LargeVaultSpec } from "./vault/largeVault";

export type { FaultRule, LoggedRequest, IdpSettings, TokenReply, MeReply, MeScenario, LargeVaultSpec, LargeVaultResult };

export interface ServiceResponse {
  status: number;
  headers: Record<string, string>;
  body: Buffer;
  text: string;
  json<T = unknown>(): T;
}

export interface RequestOptions {
  /** Host the request is addressed to: "api" (m.localhost, default), "app" or "console". */
  host?: keyof typeof HOSTS;
  method?: string;
  headers?: Record<string, string>;
  body?: string | Buffer;
}

export interface RunningService {
  port: number;
  /** The API's origin with a trailing slash, as `make service` prints it. */
  url: string;
  appOrigin: string;
  apiOrigin: string;
  consoleOrigin: string;
  /** Folder of the sample organisation's vault copy (changes there are seen by the service). */
  vaultDir: string;
  /** Sends one request over loopback with the Host header of a service host; no name lookup needed. */
  request(path: string, options?: RequestOptions): Promise<ServiceResponse>;
  /** Logged requests (oldest first), optionally only those whose path starts with a prefix. */
  requests(pathPrefix?: string): LoggedRequest[];
  clearLog(): void;
  fault(rule: FaultRule): number;
  clearFaults(): void;
  idp(settings: Partial<IdpSettings>): IdpSettings;
  expireAccessTokens(): void;
  expireRefreshTokens(): void;
  me(scenario: MeScenario | MeReply): void;
  /** A fresh token reply, as if the person had signed in. */
  issueTokens(): TokenReply;
  /** A console session cookie, as if the person had signed in on the console; set it for each of `urls`. */
  cookieSession(): { name: string; value: string; urls: string[] };
  /** Follows an authorization URL as the system browser would and returns the callback URL it leads to. */
  authorizeCallback(authorizeUrl: string): Promise<string>;
  /** Writes a generated tree of small notes into the sample organisation's vault. */
  generateLargeVault(spec: LargeVaultSpec): LargeVaultResult;
  /** Back to default controls: empty log, no faults, default sign-in settings and "me" reply. */
  reset(): void;
  stop(): Promise<void>;
}

export async function startLocalService(options: ServiceOptions = {}): Promise<RunningService> {
  const service = await createLocalService({ port: 0, ...options });
  const { state, port } = service;

  const request = (path: string, opts: RequestOptions = {}): Promise<ServiceResponse> =>
    new Promise((resolve, reject) => {
      const body = opts.body === undefined ? undefined : Buffer.isBuffer(opts.body) ? opts.body : Buffer.from(opts.body);
      const req = httpRequest(
        {
          host: "127.0.0.1",
          port,
          path,
          method: opts.method ?? "GET",
          headers: {
            Host: `${HOSTS[opts.host ?? "api"]}:${port}`,
            ...(body ? { "Content-Length": String(body.length) } : {}),
            ...opts.headers,
          },
        },
        (res) => {
          const parts: Buffer[] = [];
          res.on("data", (c: Buffer) => parts.push(c));
          res.on("error", reject);
          res.on("end", () => {
            const bytes = Buffer.concat(parts);
            const headers: Record<string, string> = {};
            for (const [k, v] of Object.entries(res.headers)) if (v !== undefined) headers[k] = Array.isArray(v) ? v.join(", ") : v;
            resolve({
              status: res.statusCode ?? 0,
              headers,
              body: bytes,
              text: bytes.toString("utf8"),
              json: <T>() => JSON.parse(bytes.toString("utf8")) as T,
            });
          });
        },
      );
      req.on("error", reject);
      req.end(body);
    });

  return {
    port,
    url: `${service.origin("api")}/`,
    appOrigin: service.origin("app"),
    apiOrigin: service.origin("api"),
    consoleOrigin: service.origin("console"),
    vaultDir: state.vaultOf(POD_ORG_ID).root,
    request,
    requests: (prefix) => state.log.list().filter((r) => !prefix || r.path.startsWith(prefix)),
    clearLog: () => state.log.clear(),
    fault: (rule) => state.faults.add(rule),
    clearFaults: () => state.faults.clear(),
    idp: (settings) => state.idp.configure(settings),
    expireAccessTokens: () => state.idp.expireAccessTokens(),
    expireRefreshTokens: () => state.idp.expireRefreshTokens(),
    me: (scenario) => {
      state.me = scenario;
    },
    issueTokens: () => state.idp.issueTokens(),
    cookieSession: () => ({
      name: SESSION_COOKIE,
      value: sessionCookieValue(state.cookies.create(state.principal)),
      urls: [service.origin("app"), service.origin("api"), service.origin("console")],
    }),
    authorizeCallback: async (authorizeUrl) => {
      const u = new URL(authorizeUrl);
      const res = await request(u.pathname + u.search, { host: "app" });
      if (res.status === 302 && res.headers.location) return res.headers.location;
      const link = res.status === 200 ? callbackFromPage(res.text) : null;
      if (!link) throw new Error(`authorization refused (${res.status}): ${res.text.slice(0, 200)}`);
      return link;
    },
    generateLargeVault: (spec) => {
      const checked = checkLargeVaultSpec(spec);
      if (!checked.ok) throw new Error(checked.reason);
      return generateLargeVault(state.vaultOf(POD_ORG_ID), checked.spec);
    },
    reset: () => state.resetControls(),
    stop: () => service.close(),
  };
}
