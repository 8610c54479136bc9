/**
 * What the login screen says about a failed sign-in step. Failures a person can act on get a
 * plain sentence and the offer to start again; any other text is shown as it came.
 */
export interface LoginErrorText {
  text: string;
  /** The failure is fixed by simply signing in again: the screen offers that next to the text. */
  signInAgain: boolean;
}

const STALE_CALLBACK =
  "The sign-in that came back from the browser does not belong to the one started in this window " +
  "(it may be an older sign-in link, or one from another window), so it was not used.";

const KNOWN: Record<string, string> = {
  "oidc state mismatch": STALE_CALLBACK,
  "missing pkce verifier": STALE_CALLBACK,
};

export function describeLoginError(raw: string): LoginErrorText {
  const known = KNOWN[raw.trim()];
  return known ? { text: known, signInAgain: true } : { text: raw, signInAgain: false };
}
