// The knobs tests turn on the identity provider.
export type AuthorizeMode = "approve" | "deny";
export type AuthorizeAnswer = "page" | "redirect";

export interface IdpSettings {
  /** "deny" answers every valid authorization request with error=access_denied. */
  mode: AuthorizeMode;
  /** "page" shows an auto-approve page that links to the callback; "redirect" answers 302 straight away. */
  answer: AuthorizeAnswer;
  accessTtlSeconds: number;
  refreshTtlSeconds: number;
  codeTtlSeconds: number;
  /** Each refresh hands out a new refresh token and retires the old one. */
  rotateRefresh: boolean;
  /** With rotation, a retired refresh token presented again revokes its whole grant. */
  detectRefreshReuse: boolean;
  /** Every refresh grant is refused with invalid_grant. */
  refuseRefresh: boolean;
}

export const DEFAULT_IDP_SETTINGS: IdpSettings = {
  mode: "approve",
  answer: "page",
  accessTtlSeconds: 3600,
  refreshTtlSeconds: 30 * 24 * 3600,
  codeTtlSeconds: 60,
  rotateRefresh: true,
  detectRefreshReuse: true,
  refuseRefresh: false,
};

export const DESKTOP_CLIENT_ID = "quelvo-desktop";
export const MOBILE_CLIENT_ID = "quelvo-mobile";
export const DESKTOP_REDIRECT_URI = "quelvo://auth/callback";
export const DESKTOP_SCOPES = ["openid", "profile", "email", "org:read", "desktop"];
