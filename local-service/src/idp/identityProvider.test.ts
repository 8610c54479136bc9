import { describe, expect, it } from "vitest";
import { createHash, randomBytes } from "node:crypto";
import { IdentityProvider } from "./identityProvider";

const verifierOf = () => randomBytes(48).toString("base64url");
const challengeOf = (v: string) => createHash("sha256").update(v).digest("base64url");

function setup() {
  let now = 1_000_000;
  const idp = new IdentityProvider({ userId: "u1", orgIds: ["o1", "o2"] }, () => now);
  return { idp, advance: (ms: number) => (now += ms) };
}

function authorizeQuery(overrides: Record<string, string | null> = {}, challenge = challengeOf(verifierOf())) {
  const q = new URLSearchParams({
    response_type: "code", client_id: "quelvo-desktop", redirect_uri: "quelvo://auth/callback",
    code_challenge: challenge, code_challenge_method: "S256", state: "st-1", scope: "openid profile email org:read desktop",
  });
  for (const [k, v] of Object.entries(overrides)) (v === null ? q.delete(k) : q.set(k, v));
  return q;
}

function codeFrom(idp: IdentityProvider, verifier: string): string {
  const outcome = idp.authorize(authorizeQuery({}, challengeOf(verifier)));
  if (outcome.kind !== "callback") throw new Error("refused");
  return new URL(outcome.url).searchParams.get("code")!;
}

function exchange(idp: IdentityProvider, code: string, verifier: string, overrides: Record<string, string> = {}) {
  return idp.token(new URLSearchParams({
    grant_type: "authorization_code", code, code_verifier: verifier, client_id: "quelvo-desktop",
    redirect_uri: "quelvo://auth/callback", ...overrides,
  }));
}

describe("authorization requests", () => {
  it("approves a valid request with a code and the echoed state", () => {
    const { idp } = setup();
    const outcome = idp.authorize(authorizeQuery());
    expect(outcome.kind).toBe("callback");
    const url = new URL((outcome as { url: string }).url);
    expect(url.protocol + "//" + url.host + url.pathname).toBe("quelvo://auth/callback");
    expect(url.searchParams.get("state")).toBe("st-1");
    expect(url.searchParams.get("code")).toMatch(/^qac_/);
  });

  it.each([
    ["unknown client", { client_id: "evil" }],
    ["other redirect", { redirect_uri: "quelvo://auth/callback/extra" }],
    ["http redirect", { redirect_uri: "http://attacker.example/cb" }],
  ])("refuses without redirecting: %s", (_name, overrides) => {
    const { idp } = setup();
    expect(idp.authorize(authorizeQuery(overrides)).kind).toBe("refuse");
  });

  it.each([
    ["token response type", { response_type: "token" }, "unsupported_response_type"],
    ["plain method", { code_challenge_method: "plain" }, "invalid_request"],
    ["missing challenge", { code_challenge: null }, "invalid_request"],
    ["short challenge", { code_challenge: "abc" }, "invalid_request"],
    ["missing scope", { scope: "openid profile" }, "invalid_scope"],
    ["extra scope", { scope: "openid profile email org:read desktop admin" }, "invalid_scope"],
  ])("sends the error back to the callback: %s", (_name, overrides, error) => {
    const { idp } = setup();
    const outcome = idp.authorize(authorizeQuery(overrides));
    expect(outcome.kind).toBe("callback");
    const url = new URL((outcome as { url: string }).url);
    expect(url.searchParams.get("error")).toBe(error);
    expect(url.searchParams.get("state")).toBe("st-1");
    expect(url.searchParams.has("code")).toBe(false);
  });

  it("answers access_denied in deny mode", () => {
    const { idp } = setup();
    idp.configure({ mode: "deny" });
    const url = new URL((idp.authorize(authorizeQuery()) as { url: string }).url);
    expect(url.searchParams.get("error")).toBe("access_denied");
    expect(url.searchParams.get("state")).toBe("st-1");
  });
});

describe("code exchange", () => {
  it("issues a complete token reply for the right verifier", () => {
    const { idp } = setup();
    const v = verifierOf();
    const res = exchange(idp, codeFrom(idp, v), v);
    expect(res.status).toBe(200);
    expect(res.body).toMatchObject({ token_type: "Bearer", expires_in: 3600, user_id: "u1", org_ids: ["o1", "o2"] });
    const reply = res.body as { access_token: string; refresh_token: string };
    expect(idp.authenticate(reply.access_token)).toEqual({ userId: "u1", orgIds: ["o1", "o2"] });
    expect(reply.refresh_token).toMatch(/^qrt_/);
  });

  it.each([
    ["wrong verifier", (v: string) => ({ code_verifier: verifierOf() }), 400, "invalid_grant"],
    ["verifier of another length", () => ({ code_verifier: "short" }), 400, "invalid_grant"],
    ["wrong redirect", () => ({ redirect_uri: "quelvo://auth/other" }), 400, "invalid_grant"],
    ["wrong client", () => ({ client_id: "quelvo-mobile" }), 401, "invalid_client"],
    ["unknown code", () => ({ code: "qac_nope" }), 400, "invalid_grant"],
  ])("refuses a %s", (_name, change, status, error) => {
    const { idp } = setup();
    const v = verifierOf();
    const res = exchange(idp, codeFrom(idp, v), v, change(v));
    expect(res.status).toBe(status);
    expect(res.body).toMatchObject({ error });
  });

  it("spends a code on its first success only", () => {
    const { idp } = setup();
    const v = verifierOf();
    const code = codeFrom(idp, v);
    expect(exchange(idp, code, v, { code_verifier: verifierOf() }).status).toBe(400);
    expect(exchange(idp, code, v).status).toBe(200);
    const again = exchange(idp, code, v);
    expect(again.status).toBe(400);
    expect(again.body).toMatchObject({ error: "invalid_grant", error_description: "authorization code already used" });
  });

  it("withdraws what a code issued when the code is presented again", () => {
    const { idp } = setup();
    const v = verifierOf();
    const code = codeFrom(idp, v);
    const first = exchange(idp, code, v).body as { access_token: string; refresh_token: string };
    const other = idp.issueTokens();
    expect(exchange(idp, code, v).status).toBe(400);
    expect(idp.authenticate(first.access_token)).toBeNull();
    expect(idp.token(new URLSearchParams({ grant_type: "refresh_token", refresh_token: first.refresh_token, client_id: "quelvo-mobile" })).status).toBe(400);
    expect(idp.authenticate(other.access_token)).not.toBeNull();
  });

  it("refuses an expired code", () => {
    const { idp, advance } = setup();
    const v = verifierOf();
    const code = codeFrom(idp, v);
    advance(60_000);
    expect(exchange(idp, code, v).body).toMatchObject({ error: "invalid_grant", error_description: "authorization code expired" });
  });
});

describe("refresh grant", () => {
  const refresh = (idp: IdentityProvider, token: string, clientId = "quelvo-mobile") =>
    idp.token(new URLSearchParams({ grant_type: "refresh_token", refresh_token: token, client_id: clientId }));

  it("rotates: the new pair works, the old refresh token is spent", () => {
    const { idp } = setup();
    const first = idp.issueTokens();
    const res = refresh(idp, first.refresh_token);
    expect(res.status).toBe(200);
    const next = res.body as { access_token: string; refresh_token: string };
    expect(next.refresh_token).not.toBe(first.refresh_token);
    expect(idp.authenticate(next.access_token)).not.toBeNull();
    expect(refresh(idp, first.refresh_token).status).toBe(400);
  });

  it.each([
    ["on: the whole grant is revoked", true, false],
    ["off: only the reused token is refused", false, true],
  ])("a rotated-away refresh token presented again, detection %s", (_name, detect, laterPairWorks) => {
    const { idp } = setup();
    idp.configure({ detectRefreshReuse: detect });
    const first = idp.issueTokens();
    const unrelated = idp.issueTokens();
    const second = refresh(idp, first.refresh_token).body as { access_token: string; refresh_token: string };
    const reused = refresh(idp, first.refresh_token);
    expect(reused.status).toBe(400);
    expect(reused.body).toMatchObject({ error: "invalid_grant" });
    expect(idp.authenticate(second.access_token) !== null).toBe(laterPairWorks);
    expect(refresh(idp, second.refresh_token).status).toBe(laterPairWorks ? 200 : 400);
    expect(idp.authenticate(unrelated.access_token)).not.toBeNull();
    expect(refresh(idp, unrelated.refresh_token).status).toBe(200);
  });

  it("keeps the refresh token when rotation is off", () => {
    const { idp } = setup();
    idp.configure({ rotateRefresh: false });
    const first = idp.issueTokens();
    expect((refresh(idp, first.refresh_token).body as { refresh_token: string }).refresh_token).toBe(first.refresh_token);
    expect(refresh(idp, first.refresh_token).status).toBe(200);
  });

  it("refuses expired refresh tokens, refusal mode and unknown clients", () => {
    const { idp, advance } = setup();
    idp.configure({ refreshTtlSeconds: 10 });
    const a = idp.issueTokens();
    advance(10_000);
    expect(refresh(idp, a.refresh_token).body).toMatchObject({ error: "invalid_grant", error_description: "refresh token expired" });

    const b = idp.issueTokens();
    idp.configure({ refuseRefresh: true });
    expect(refresh(idp, b.refresh_token).status).toBe(400);
    idp.configure({ refuseRefresh: false });
    expect(refresh(idp, b.refresh_token, "someone-else").status).toBe(401);
    expect(refresh(idp, b.refresh_token).status).toBe(200);
  });

  it("expires access tokens by their lifetime", () => {
    const { idp, advance } = setup();
    idp.configure({ accessTtlSeconds: 5 });
    const t = idp.issueTokens();
    expect(t.expires_in).toBe(5);
    advance(4_999);
    expect(idp.authenticate(t.access_token)).not.toBeNull();
    advance(1);
    expect(idp.authenticate(t.access_token)).toBeNull();
  });
});
