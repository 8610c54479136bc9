// The local identity provider: authorization codes with PKCE, access and refresh tokens.
// Pure over its own state and an injected clock, so the HTTP layer stays thin.
import { timingSafeEqual } from "node:crypto";
import {
  DEFAULT_IDP_SETTINGS, DESKTOP_CLIENT_ID, DESKTOP_REDIRECT_URI, DESKTOP_SCOPES, MOBILE_CLIENT_ID,
  type IdpSettings,
} from "./settings";
import { isValidS256Challenge, isValidVerifier, randomToken, s256Challenge } from "./pkce";

export interface Principal {
  userId: string;
  orgIds: string[];
}

export interface TokenReply {
  access_token: string;
  refresh_token: string;
  expires_in: number;
  token_type: "Bearer";
  user_id: string;
  org_ids: string[];
}

export type AuthorizeOutcome =
  | { kind: "refuse"; status: number; message: string } // never redirect to an unchecked client or redirect URI
  | { kind: "callback"; url: string; approved: boolean };

export type TokenOutcome = { status: number; body: TokenReply | { error: string; error_description: string } };

interface CodeGrant {
  clientId: string;
  redirectUri: string;
  challenge: string;
  principal: Principal;
  expiresAt: number;
  /** The grant its exchange started; set once the code is spent. */
  grantId: string | null;
}

/** Every token belongs to one grant: the code exchange (or test issue) that started the chain. */
export interface TokenGrant {
  grantId: string;
  principal: Principal;
  expiresAt: number;
}

/** The grants a restarted provider needs to honour the tokens it issued before. */
export interface GrantSnapshot {
  access: Array<[string, TokenGrant]>;
  refresh: Array<[string, TokenGrant]>;
  /** Rotated-away refresh tokens and their grant, kept while the grant lives (reuse detection). */
  retired: Array<[string, string]>;
}

const newGrantId = () => randomToken("qgr_", 12);

function sameText(a: string, b: string): boolean {
  const x = Buffer.from(a);
  const y = Buffer.from(b);
  return x.length === y.length && timingSafeEqual(x, y);
}

function withQuery(base: string, params: Record<string, string | undefined>): string {
  const q = new URLSearchParams();
  for (const [k, v] of Object.entries(params)) if (v !== undefined) q.set(k, v);
  return `${base}?${q.toString()}`;
}

function tokenError(status: number, error: string, description: string): TokenOutcome {
  return { status, body: { error, error_description: description } };
}

export class IdentityProvider {
  settings: IdpSettings = { ...DEFAULT_IDP_SETTINGS };
  private codes = new Map<string, CodeGrant>();
  private access = new Map<string, TokenGrant>();
  private refresh = new Map<string, TokenGrant>();
  /** Refresh tokens retired by rotation, by the grant they belonged to. */
  private retired = new Map<string, string>();

  /** Called after every change of the issued grants (the service keeps them in a file). */
  onGrantsChanged: (() => void) | null = null;

  constructor(
    private readonly principal: Principal,
    private readonly now: () => number = Date.now,
  ) {}

  /** The live grants; expired tokens and retired tokens of ended grants are left out. */
  snapshot(): GrantSnapshot {
    const now = this.now();
    const live = (table: Map<string, TokenGrant>) => [...table].filter(([, grant]) => grant.expiresAt > now);
    const refresh = live(this.refresh);
    const liveGrants = new Set(refresh.map(([, grant]) => grant.grantId));
    return {
      access: live(this.access),
      refresh,
      retired: [...this.retired].filter(([, grantId]) => liveGrants.has(grantId)),
    };
  }

  /** Takes over the grants of an earlier run (codes are short-lived and are not kept). */
  restore(snapshot: GrantSnapshot): void {
    this.access = new Map(snapshot.access);
    this.refresh = new Map(snapshot.refresh);
    this.retired = new Map(snapshot.retired);
  }

  private grantsChanged(): void {
    this.onGrantsChanged?.();
  }

  configure(change: Partial<IdpSettings>): IdpSettings {
    this.settings = { ...this.settings, ...change };
    return this.settings;
  }

  reset(): void {
    this.settings = { ...DEFAULT_IDP_SETTINGS };
    this.codes.clear();
    this.access.clear();
    this.refresh.clear();
    this.retired.clear();
    this.grantsChanged();
  }

  authorize(query: URLSearchParams): AuthorizeOutcome {
    const clientId = query.get("client_id") ?? "";
    const redirectUri = query.get("redirect_uri") ?? "";
    if (clientId !== DESKTOP_CLIENT_ID) return { kind: "refuse", status: 400, message: `Unknown client "${clientId}".` };
    if (redirectUri !== DESKTOP_REDIRECT_URI) {
      return { kind: "refuse", status: 400, message: `The redirect URI "${redirectUri}" is not registered for this client.` };
    }
    const state = query.get("state") ?? undefined;
    const fail = (error: string, description: string): AuthorizeOutcome => ({
      kind: "callback",
      approved: false,
      url: withQuery(redirectUri, { error, error_description: description, state }),
    });
    if (query.get("response_type") !== "code") return fail("unsupported_response_type", "response_type must be code");
    if (query.get("code_challenge_method") !== "S256") return fail("invalid_request", "code_challenge_method must be S256");
    const challenge = query.get("code_challenge") ?? "";
    if (!isValidS256Challenge(challenge)) return fail("invalid_request", "code_challenge must be 43 base64url characters");
    const scopes = (query.get("scope") ?? "").split(" ").filter(Boolean);
    const wanted = new Set(scopes);
    if (wanted.size !== DESKTOP_SCOPES.length || !DESKTOP_SCOPES.every((s) => wanted.has(s))) {
      return fail("invalid_scope", `scope must be "${DESKTOP_SCOPES.join(" ")}"`);
    }
    if (this.settings.mode === "deny") return fail("access_denied", "The user denied the request.");

    const code = randomToken("qac_", 24);
    this.codes.set(code, {
      clientId,
      redirectUri,
      challenge,
      principal: this.principal,
      expiresAt: this.now() + this.settings.codeTtlSeconds * 1000,
      grantId: null,
    });
    return { kind: "callback", approved: true, url: withQuery(redirectUri, { code, state }) };
  }

  token(form: URLSearchParams): TokenOutcome {
    const grantType = form.get("grant_type");
    let outcome: TokenOutcome;
    if (grantType === "authorization_code") outcome = this.exchangeCode(form);
    else if (grantType === "refresh_token") outcome = this.refreshGrant(form);
    else return tokenError(400, "unsupported_grant_type", `grant_type "${grantType ?? ""}" is not supported`);
    this.grantsChanged();
    return outcome;
  }

  /** Tokens for tests that skip the browser round trip. */
  issueTokens(): TokenReply {
    const reply = this.mint(this.principal, newGrantId());
    this.grantsChanged();
    return reply;
  }

  /** The principal of a live access token, or null. */
  authenticate(accessToken: string): Principal | null {
    const grant = this.access.get(accessToken);
    if (!grant || grant.expiresAt <= this.now()) return null;
    return grant.principal;
  }

  /** Expires every access token at once (the next request needs a refresh). */
  expireAccessTokens(): void {
    for (const grant of this.access.values()) grant.expiresAt = 0;
    this.grantsChanged();
  }

  expireRefreshTokens(): void {
    for (const grant of this.refresh.values()) grant.expiresAt = 0;
    this.grantsChanged();
  }

  private exchangeCode(form: URLSearchParams): TokenOutcome {
    const clientId = form.get("client_id") ?? "";
    if (clientId !== DESKTOP_CLIENT_ID) return tokenError(401, "invalid_client", "unknown client");
    const code = form.get("code") ?? "";
    const grant = this.codes.get(code);
    if (!grant) return tokenError(400, "invalid_grant", "unknown authorization code");
    if (grant.grantId !== null) {
      // A second exchange means the code leaked or was replayed: what the first one issued is withdrawn too.
      this.revokeGrant(grant.grantId);
      return tokenError(400, "invalid_grant", "authorization code already used");
    }
    if (grant.expiresAt <= this.now()) return tokenError(400, "invalid_grant", "authorization code expired");
    if (grant.clientId !== clientId) return tokenError(400, "invalid_grant", "code was issued to another client");
    if (grant.redirectUri !== (form.get("redirect_uri") ?? "")) {
      return tokenError(400, "invalid_grant", "redirect_uri does not match the authorization request");
    }
    const verifier = form.get("code_verifier") ?? "";
    if (!isValidVerifier(verifier) || !sameText(s256Challenge(verifier), grant.challenge)) {
      return tokenError(400, "invalid_grant", "code_verifier does not match the code challenge");
    }
    // A code is spent by its first complete exchange; a failed attempt above leaves it usable.
    grant.grantId = newGrantId();
    return { status: 200, body: this.mint(grant.principal, grant.grantId) };
  }

  private refreshGrant(form: URLSearchParams): TokenOutcome {
    const clientId = form.get("client_id") ?? "";
    if (clientId !== MOBILE_CLIENT_ID && clientId !== DESKTOP_CLIENT_ID) {
      return tokenError(401, "invalid_client", "unknown client");
    }
    if (this.settings.refuseRefresh) return tokenError(400, "invalid_grant", "refresh refused");
    const token = form.get("refresh_token") ?? "";
    const grant = this.refresh.get(token);
    if (!grant) {
      const retiredFrom = this.retired.get(token);
      if (retiredFrom !== undefined && this.settings.detectRefreshReuse) {
        // A rotated-away token came back: two holders share the chain, so nobody keeps it.
        this.revokeGrant(retiredFrom);
        return tokenError(400, "invalid_grant", "refresh token reused; the grant is revoked");
      }
      return tokenError(400, "invalid_grant", "unknown refresh token");
    }
    if (grant.expiresAt <= this.now()) {
      this.refresh.delete(token);
      return tokenError(400, "invalid_grant", "refresh token expired");
    }
    if (this.settings.rotateRefresh) {
      this.refresh.delete(token);
      this.retired.set(token, grant.grantId);
      return { status: 200, body: this.mint(grant.principal, grant.grantId) };
    }
    return { status: 200, body: this.mintAccess(grant.principal, grant.grantId, token) };
  }

  /** Withdraws every access and refresh token of one grant. */
  private revokeGrant(grantId: string): void {
    for (const table of [this.access, this.refresh]) {
      for (const [token, grant] of table) if (grant.grantId === grantId) table.delete(token);
    }
  }

  private mint(principal: Principal, grantId: string): TokenReply {
    const refreshToken = randomToken("qrt_");
    this.refresh.set(refreshToken, {
      grantId,
      principal,
      expiresAt: this.now() + this.settings.refreshTtlSeconds * 1000,
    });
    return this.mintAccess(principal, grantId, refreshToken);
  }

  private mintAccess(principal: Principal, grantId: string, refreshToken: string): TokenReply {
    const accessToken = randomToken("qat_");
    this.access.set(accessToken, {
      grantId,
      principal,
      expiresAt: this.now() + this.settings.accessTtlSeconds * 1000,
    });
    return {
      access_token: accessToken,
      refresh_token: refreshToken,
      expires_in: this.settings.accessTtlSeconds,
      token_type: "Bearer",
      user_id: principal.userId,
      org_ids: [...principal.orgIds],
    };
  }
}
