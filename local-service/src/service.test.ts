import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { request as httpRequest } from "node:http";
import { startLocalService, type RunningService } from "./testing";
import { textPrint } from "./vault/writeBase";

let svc: RunningService;
let auth: Record<string, string>;

beforeAll(async () => {
  svc = await startLocalService({ eventGapMs: 0 });
}, 60_000);
afterAll(async () => {
  await svc.stop();
});
beforeEach(() => {
  svc.reset();
  auth = { Authorization: `Bearer ${svc.issueTokens().access_token}` };
});

const events = (text: string) =>
  text.split("\n\n").filter(Boolean).map((e) => JSON.parse(e.replace(/^data: /, "")) as Record<string, unknown>);

describe("authentication and organisation", () => {
  it("refuses requests without a valid bearer token or session cookie", async () => {
    expect((await svc.request("/api/mobile/me")).status).toBe(401);
    expect((await svc.request("/api/mobile/me", { headers: { Authorization: "Bearer qat_forged" } })).status).toBe(401);
    svc.expireAccessTokens();
    expect((await svc.request("/api/mobile/me", { headers: auth })).status).toBe(401);
  });

  it("accepts a console session cookie on every host", async () => {
    const cookie = svc.cookieSession();
    for (const host of ["app", "api"] as const) {
      const res = await svc.request("/api/mobile/me", { host, headers: { Cookie: `${cookie.name}=${cookie.value}` } });
      expect(res.status).toBe(200);
    }
  });

  it("hands a console sign-in to the app and API hosts", async () => {
    const signIn = await svc.request("/signin", { host: "console", method: "POST" });
    expect(signIn.status).toBe(303);
    const toApp = new URL(signIn.headers.location!);
    expect(toApp.origin).toBe(svc.appOrigin);
    const app = await svc.request(toApp.pathname + toApp.search, { host: "app" });
    expect(app.headers["set-cookie"]).toMatch(/^quelvo_session=qcs_/);
    const toApi = new URL(app.headers.location!);
    expect(toApi.origin).toBe(svc.apiOrigin);
    expect((await svc.request(toApi.pathname + toApi.search, { host: "api" })).status).toBe(303);
    // The ticket is spent on each host once.
    expect((await svc.request(toApp.pathname + toApp.search, { host: "app" })).status).toBe(400);
    const cookie = app.headers["set-cookie"]!.split(";")[0]!;
    expect((await svc.request("/api/mobile/me", { host: "app", headers: { Cookie: cookie } })).status).toBe(200);
  });

  it("takes the organisation from the header or the org query, and refuses foreign ones", async () => {
    const tree = (q: string, h: Record<string, string> = {}) => svc.request(`/api/mobile/vault/tree?prefix=${q}`, { headers: { ...auth, ...h } });
    const names = async (r: Promise<{ json<T>(): T }>) => (await r).json<{ nodes: Array<{ name: string }> }>().nodes.map((n) => n.name);
    expect(await names(tree(""))).toContain("notes");
    expect(await names(tree("&org=org-sandbox"))).toEqual(["README.md"]);
    expect(await names(tree("", { "X-Quelvo-Active-Org": "org-sandbox" }))).toEqual(["README.md"]);
    expect((await tree("&org=org-elsewhere")).status).toBe(403);
  });

  it("answers the configured me scenario", async () => {
    svc.me("no-pod");
    const me = (await svc.request("/api/mobile/me", { headers: auth })).json<{ orgs: Array<{ has_pod: boolean }>; active_org: string }>();
    expect(me.orgs.every((o) => !o.has_pod)).toBe(true);
    expect(me.active_org).toBe("org-sandbox");
  });
});

describe("vault", () => {
  it("serves files with their content type and lists folders", async () => {
    const pdf = await svc.request("/api/mobile/vault/file?path=docs%2Fquarterly-review.pdf", { headers: auth });
    expect(pdf.status).toBe(200);
    expect(pdf.headers["content-type"]).toBe("application/pdf");
    expect(pdf.body.subarray(0, 5).toString()).toBe("%PDF-");
    const note = await svc.request(`/api/mobile/vault/file?path=${encodeURIComponent("notes/research/Interview notes — Café Lumen.md")}`, { headers: auth });
    expect(note.headers["content-type"]).toBe("text/markdown; charset=utf-8");
    expect(note.text).toContain("# Interview notes — Café Lumen");
    const tree = (await svc.request("/api/mobile/vault/tree?prefix=notes", { headers: auth })).json<{ nodes: unknown[] }>();
    expect(tree.nodes).toContainEqual({ path: "notes/research", name: "research", is_dir: true, size: 0 });
    expect((await svc.request("/api/mobile/vault/file?path=notes%2Fnope.md", { headers: auth })).status).toBe(404);
  });

  it("writes and deletes with JSON replies", async () => {
    const put = await svc.request("/api/mobile/vault/file?path=notes%2Fscratch.md", {
      method: "PUT", headers: { ...auth, "Content-Type": "text/markdown; charset=utf-8" }, body: "# Scratch\n",
    });
    expect(put.status).toBe(201);
    expect(put.json()).toMatchObject({ ok: true, path: "notes/scratch.md", created: true });
    expect(readFileSync(join(svc.vaultDir, "notes/scratch.md"), "utf8")).toBe("# Scratch\n");
    const del = await svc.request("/api/mobile/vault/file?path=notes%2Fscratch.md", { method: "DELETE", headers: auth });
    expect(del.json()).toMatchObject({ ok: true, deleted: true });
    expect((await svc.request("/api/mobile/vault/file?path=notes%2Fscratch.md", { method: "DELETE", headers: auth })).status).toBe(404);
  });

  // A write naming the texts its writer knew ("X-Quelvo-Base") lands only on one of them.
  it.each([
    { name: "on the text its writer read", file: "# Held\n", base: ["# Held\n"], status: 200, held: "# Mine\n" },
    { name: "on a text its writer sent before", file: "# Sent\n", base: ["# Read\n", "# Sent\n"], status: 200, held: "# Mine\n" },
    { name: "creating a file its writer knew absent", file: null, base: [""], status: 201, held: "# Mine\n" },
    { name: "over a text changed elsewhere", file: "# Theirs\n", base: ["# Held\n"], status: 409, held: "# Theirs\n" },
    { name: "over a file created elsewhere", file: "# Theirs\n", base: [""], status: 409, held: "# Theirs\n" },
    { name: "with a base that names nothing readable", file: "# Theirs\n", base: "junk, ,zz.1", status: 409, held: "# Theirs\n" },
    { name: "of the text the file already holds, whatever the base", file: "# Mine\n", base: ["# Other\n"], status: 200, held: "# Mine\n" },
    { name: "on a text read without the byte order mark its file begins with", file: "\uFEFF# Held\n", base: ["# Held\n"], status: 200, held: "# Mine\n" },
  ])("a vault write made on a base: $name answers $status", async ({ file, base, status, held }) => {
    const path = join(svc.vaultDir, "notes/based.md");
    if (file !== null) writeFileSync(path, file);
    else rmSync(path, { force: true });
    const header = typeof base === "string" ? base : base.map(textPrint).join(",");
    const put = await svc.request("/api/mobile/vault/file?path=notes%2Fbased.md", {
      method: "PUT", headers: { ...auth, "Content-Type": "text/markdown; charset=utf-8", "X-Quelvo-Base": header, "X-Quelvo-Mutation-Id": `based-${status}-${header}` }, body: "# Mine\n",
    });
    expect(put.status).toBe(status);
    expect(readFileSync(path, "utf8")).toBe(held);
  });

  it("a planner page written on a base that no longer holds is refused and left as it is", async () => {
    const day = join(svc.vaultDir, "planner/2026-03-04.md");
    mkdirSync(join(svc.vaultDir, "planner"), { recursive: true });
    writeFileSync(day, "- [ ] theirs\n");
    const put = await svc.request("/api/mobile/planner/2026-03-04", {
      method: "PUT", headers: { ...auth, "Content-Type": "text/markdown; charset=utf-8", "X-Quelvo-Base": textPrint("") }, body: "- [ ] mine\n",
    });
    expect(put.status).toBe(409);
    expect(readFileSync(day, "utf8")).toBe("- [ ] theirs\n");
  });

  it.each([
    ["GET", "/api/mobile/vault/file?path=..%2F..%2Fetc%2Fpasswd"],
    ["GET", "/api/mobile/vault/file?path=%2Fetc%2Fpasswd"],
    ["GET", "/api/mobile/vault/tree?prefix=notes%2F..%2F.."],
    ["PUT", "/api/mobile/vault/file?path=notes%2F..%2F..%2Fescape.md"],
    ["DELETE", "/api/mobile/vault/file?path=%2Ftmp%2Fx"],
  ])("refuses paths that leave the vault: %s %s", async (method, path) => {
    const res = await svc.request(path, { method, headers: auth, body: "x" });
    expect(res.status).toBe(400);
    expect(res.json()).toMatchObject({ error: "invalid_path" });
  });

  it("creates notes under fresh names and never overwrites", async () => {
    const post = (title: string) =>
      svc.request("/api/mobile/notes", { method: "POST", headers: { ...auth, "Content-Type": "application/json" }, body: JSON.stringify({ title, body: "hello", folder: "notes" }) });
    const first = (await post("Atlas kickoff")).json<{ path: string }>();
    expect(first.path).toBe("notes/atlas-kickoff.md");
    expect((await post("Atlas kickoff")).json<{ path: string }>().path).toBe("notes/atlas-kickoff-2.md");
    expect((await svc.request("/api/mobile/notes", { method: "POST", headers: auth, body: JSON.stringify({ title: "x", folder: "../x" }) })).status).toBe(400);
  });
});

describe("mutation ids", () => {
  it("applies a repeated POST once and replays its reply", async () => {
    const headers = { ...auth, "Content-Type": "application/json", "X-Quelvo-Mutation-Id": "0190a1b2-c3d4-7e5f-a6b7-c8d9e0f1a2b3" };
    const body = JSON.stringify({ title: "Once only", body: "x", folder: "notes" });
    const a = await svc.request("/api/mobile/notes", { method: "POST", headers, body });
    const b = await svc.request("/api/mobile/notes", { method: "POST", headers, body });
    expect(b.status).toBe(a.status);
    expect(b.json()).toEqual(a.json());
    const listing = (await svc.request("/api/mobile/vault/tree?prefix=notes", { headers: auth })).json<{ nodes: Array<{ name: string }> }>();
    expect(listing.nodes.filter((n) => n.name.startsWith("once-only"))).toHaveLength(1);
    const other = await svc.request("/api/mobile/notes", { method: "POST", headers, body: JSON.stringify({ title: "Different" }) });
    expect(other.status).toBe(409);
  });

  it("applies a repeated PUT once", async () => {
    const headers = { ...auth, "X-Quelvo-Mutation-Id": "put-1" };
    const path = "/api/mobile/vault/file?path=notes%2Fidem.md";
    expect((await svc.request(path, { method: "PUT", headers, body: "v1" })).status).toBe(201);
    await svc.request(path, { method: "PUT", headers: auth, body: "v2" }); // a later write without id
    const replay = await svc.request(path, { method: "PUT", headers, body: "v1" });
    expect(replay.json()).toMatchObject({ created: true });
    expect(readFileSync(join(svc.vaultDir, "notes/idem.md"), "utf8")).toBe("v2");
  });
});

describe("cross-origin requests", () => {
  it("answers preflights from the app origin and refuses others", async () => {
    const ask = (origin: string) =>
      svc.request("/api/mobile/notes", {
        method: "OPTIONS",
        headers: { Origin: origin, "Access-Control-Request-Method": "POST", "Access-Control-Request-Headers": "authorization, content-type, x-quelvo-mutation-id, x-quelvo-active-org, x-quelvo-base" },
      });
    const ok = await ask("quelvo-app://localhost");
    expect(ok.status).toBe(204);
    expect(ok.headers["access-control-allow-origin"]).toBe("quelvo-app://localhost");
    expect(ok.headers["access-control-allow-credentials"]).toBe("true");
    const evil = await ask("http://evil.example");
    expect(evil.status).toBe(403);
    expect(evil.headers["access-control-allow-origin"]).toBeUndefined();
  });

  it.each([
    ["the desktop app's scheme", () => "quelvo-app://localhost", 200, true],
    ["the hosted app", () => svc.appOrigin, 200, true],
    ["the API host itself", () => svc.apiOrigin, 200, false],
    ["no origin (not a browser page)", () => "", 200, false],
    ["the console", () => svc.consoleOrigin, 403, false],
    ["a foreign site", () => "http://evil.example", 403, false],
    ["an opaque origin", () => "null", 403, false],
  ])("a request from %s to the API", async (_name, origin, status, withCors) => {
    const headers: Record<string, string> = { ...auth };
    if (origin()) headers["Origin"] = origin();
    const res = await svc.request("/api/mobile/me", { headers });
    expect(res.status).toBe(status);
    expect(res.headers["access-control-allow-origin"]).toBe(withCors ? origin() : undefined);
  });

  it("refuses a token request from a foreign page without touching the grant", async () => {
    const tokens = svc.issueTokens();
    const form = `grant_type=refresh_token&refresh_token=${tokens.refresh_token}&client_id=quelvo-mobile`;
    const headers = { "Content-Type": "application/x-www-form-urlencoded" };
    const foreign = await svc.request("/oauth2/token", { host: "app", method: "POST", headers: { ...headers, Origin: "http://evil.example" }, body: form });
    expect(foreign.status).toBe(403);
    const own = await svc.request("/oauth2/token", { host: "app", method: "POST", headers: { ...headers, Origin: "quelvo-app://localhost" }, body: form });
    expect(own.status).toBe(200);
  });

  it("exposes Retry-After on injected rate limits", async () => {
    svc.fault({ path: "/api/mobile/notes", status: 429, retryAfter: "120", times: 1 });
    const res = await svc.request("/api/mobile/notes", { method: "POST", headers: { ...auth, Origin: "quelvo-app://localhost" }, body: "{}" });
    expect(res.status).toBe(429);
    expect(res.headers["retry-after"]).toBe("120");
    expect(res.headers["access-control-expose-headers"]).toContain("Retry-After");
    expect((await svc.request("/api/mobile/me", { headers: auth })).status).toBe(200);
  });
});

describe("faults and the request log", () => {
  it("cuts connections before a reply and part-way through a body", async () => {
    svc.fault({ path: "/api/mobile/me", cut: "before-reply", times: 1 });
    await expect(svc.request("/api/mobile/me", { headers: auth })).rejects.toThrow();
    svc.fault({ path: "/api/mobile/vault/file", cutAfterBytes: 100, times: 1 });
    await expect(svc.request("/api/mobile/vault/file?path=docs%2Fquarterly-review.pdf", { headers: auth })).rejects.toThrow();
    expect((await svc.request("/api/mobile/me", { headers: auth })).status).toBe(200);
  });

  it("logs method, path, query, headers and body", async () => {
    await svc.request("/api/mobile/notes?x=1", { method: "POST", headers: { ...auth, "X-Quelvo-Mutation-Id": "m-log" }, body: '{"title":"Logged"}' });
    const [entry] = svc.requests("/api/mobile/notes");
    expect(entry).toMatchObject({ method: "POST", path: "/api/mobile/notes", query: { x: "1" }, body: '{"title":"Logged"}', status: 201 });
    expect(entry!.headers["x-quelvo-mutation-id"]).toBe("m-log");
    const viaHttp = (await svc.request("/__control/log")).json<{ requests: unknown[] }>();
    expect(viaHttp.requests).toHaveLength(1);
  });
});

describe("assistant stream", () => {
  const ask = (prompt: string, extra: Record<string, unknown> = {}) =>
    svc.request("/api/desktop/chat", {
      method: "POST", headers: { ...auth, "Content-Type": "application/json", Accept: "text/event-stream" },
      body: JSON.stringify({ prompt, ...extra }),
    });

  it("searches the vault, streams an answer and cites real passages", async () => {
    const res = await ask("What are the risks of the payment provider certification?");
    expect(res.headers["content-type"]).toBe("text/event-stream; charset=utf-8");
    const evs = events(res.text);
    expect(evs[0]!.chat_id).toMatch(/^chat-/);
    expect(evs[1]).toMatchObject({ kind: "tool_call", tool: "search_vault" });
    expect(evs[2]).toMatchObject({ kind: "tool_result", tool: "search_vault" });
    const deltas = evs.filter((e) => typeof e.delta === "string");
    expect(deltas.length).toBeGreaterThan(3);
    const citations = evs.find((e) => e.citations)!.citations as Array<{ path: string; excerpt: string; char_start: number; char_end: number; page?: number }>;
    expect(citations.length).toBe(evs[2]!.count);
    for (const c of citations) {
      expect(deltas.map((d) => d.delta).join("")).toContain(c.path);
      if (!c.path.endsWith(".pdf")) {
        const text = readFileSync(join(svc.vaultDir, c.path), "utf8");
        expect(text.slice(c.char_start, c.char_end)).toBe(c.excerpt);
      }
    }
    expect(citations.find((c) => c.path === "docs/quarterly-review.pdf")?.page).toBe(3);
    expect(evs.at(-1)).toEqual({ done: true });
  });

  it("continues a conversation and lists it in the history", async () => {
    const first = events((await ask("pricing tiers")).text);
    const chatId = first[0]!.chat_id as string;
    events((await ask("and the seats?", { chat_id: chatId, llm_id: "long-reader" })).text);
    const list = (await svc.request("/api/mobile/chat/sessions", { headers: auth })).json<{ sessions: Array<{ chat_id: string; turn_count: number; llm_id: string }> }>();
    expect(list.sessions[0]).toMatchObject({ chat_id: chatId, turn_count: 2, llm_id: "long-reader" });
    const detail = (await svc.request(`/api/mobile/chat/${encodeURIComponent(chatId)}`, { headers: auth })).json<{ messages: Array<{ role: string }> }>();
    expect(detail.messages.map((m) => m.role)).toEqual(["user", "assistant", "user", "assistant"]);
  });

  it("arrives byte by byte with the same events when asked to", async () => {
    svc.fault({ path: "/api/mobile/chat", chunkSize: 1, chunkDelayMs: 0, times: 1 });
    const res = await svc.request("/api/mobile/chat", {
      method: "POST", headers: { ...auth, "Content-Type": "application/json" }, body: JSON.stringify({ prompt: "Café Lumen interview" }),
    });
    const evs = events(res.text);
    expect(evs.at(-1)).toEqual({ done: true });
    expect(evs.some((e) => Array.isArray(e.citations))).toBe(true);
  });

  it("refuses a request without a prompt", async () => {
    expect((await ask("")).status).toBe(400);
  });
});

describe("who may talk to the service", () => {
  it("answers only loopback host names, and the control API only without a page origin", async () => {
    const rebound = await new Promise<number>((resolve, reject) => {
      const req = httpRequest({ host: "127.0.0.1", port: svc.port, path: "/__control/log", headers: { Host: "attacker.example" } }, (res) => {
        res.resume();
        resolve(res.statusCode ?? 0);
      });
      req.on("error", reject);
      req.end();
    });
    expect(rebound).toBe(421);
    expect((await svc.request("/__control/log", { headers: { Origin: svc.appOrigin } })).status).toBe(403);
    expect((await svc.request("/__control/log")).status).toBe(200);
  });
});

describe("identity provider over HTTP", () => {
  const authorizePath = (overrides: Record<string, string> = {}) =>
    "/oauth2/authorize?" + new URLSearchParams({
      response_type: "code", client_id: "quelvo-desktop", redirect_uri: "quelvo://auth/callback",
      code_challenge: "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM", code_challenge_method: "S256", state: "abc",
      scope: "openid profile email org:read desktop", ...overrides,
    }).toString();

  it("answers with an approve page, a redirect, a denial or a refusal as set", async () => {
    const page = await svc.request(authorizePath(), { host: "app" });
    expect(page.status).toBe(200);
    expect(page.text).toMatch(/href="quelvo:\/\/auth\/callback\?code=qac_[^"]+&amp;state=abc"/);

    svc.idp({ answer: "redirect" });
    const redirect = await svc.request(authorizePath(), { host: "app" });
    expect(redirect.status).toBe(302);
    expect(redirect.headers.location).toMatch(/^quelvo:\/\/auth\/callback\?code=qac_.+&state=abc$/);

    svc.idp({ answer: "page", mode: "deny" });
    const denied = await svc.request(authorizePath(), { host: "app" });
    expect(denied.status).toBe(302);
    expect(denied.headers.location).toBe("quelvo://auth/callback?error=access_denied&error_description=The+user+denied+the+request.&state=abc");

    const refused = await svc.request(authorizePath({ redirect_uri: "https://attacker.example/cb" }), { host: "app" });
    expect(refused.status).toBe(400);
    expect(refused.headers.location).toBeUndefined();
  });

  it("takes only form-encoded token requests", async () => {
    const json = await svc.request("/oauth2/token", { host: "app", method: "POST", headers: { "Content-Type": "application/json" }, body: "{}" });
    expect(json.status).toBe(400);
    const refresh = await svc.request("/oauth2/token", {
      host: "app", method: "POST", headers: { "Content-Type": "application/x-www-form-urlencoded;charset=UTF-8" },
      body: new URLSearchParams({ grant_type: "refresh_token", refresh_token: svc.issueTokens().refresh_token, client_id: "quelvo-mobile" }).toString(),
    });
    expect(refresh.status).toBe(200);
    expect(Object.keys(refresh.json<object>())).toEqual(["access_token", "refresh_token", "expires_in", "token_type", "user_id", "org_ids"]);
  });
});

describe("plan data", () => {
  it("ticks a next step in its source file and reads it back", async () => {
    const steps = (await svc.request("/api/mobile/nextsteps", { headers: auth })).json<{ groups: Array<{ items: Array<{ source: string; line: number; text: string; checked: boolean }> }> }>();
    const item = steps.groups.flatMap((g) => g.items).find((i) => i.text === "Rehearse the cut-over with the ops team")!;
    expect(item).toMatchObject({ source: "projects/harbor/migration-notes.md", checked: false });
    const patch = await svc.request("/api/mobile/nextsteps", {
      method: "PATCH", headers: { ...auth, "Content-Type": "application/json" }, body: JSON.stringify({ source: item.source, line: item.line, checked: true }),
    });
    expect(patch.status).toBe(200);
    expect(readFileSync(join(svc.vaultDir, item.source), "utf8").split("\n")[item.line - 1]).toBe("- [x] Rehearse the cut-over with the ops team");
    const wrongLine = await svc.request("/api/mobile/nextsteps", {
      method: "PATCH", headers: auth, body: JSON.stringify({ source: item.source, line: 1, checked: true }),
    });
    expect(wrongLine.status).toBe(409);
  });

  it("keeps planner pages by date", async () => {
    const missing = (await svc.request("/api/mobile/planner/2031-01-02", { headers: auth })).json();
    expect(missing).toMatchObject({ exists: false, markdown: "" });
    await svc.request("/api/mobile/planner/2031-01-02", { method: "PUT", headers: auth, body: "# Plan — 2031-01-02\n\n- [ ] x\n" });
    expect((await svc.request("/api/mobile/planner/2031-01-02", { headers: auth })).json()).toMatchObject({ exists: true, markdown: "# Plan — 2031-01-02\n\n- [ ] x\n" });
    expect((await svc.request("/api/mobile/planner/..%2Fx", { headers: auth })).status).toBe(400);
  });
});
