/**
 * The login screen shown while the user is not signed in.
 *
 * Desktop shell: "Sign in with qUELVo" opens the identity provider in the system browser;
 * the callback comes back as a deep link (see core/auth). Hosted page: the button opens the
 * web console in another tab and "I've signed in — continue" checks the cookie session.
 * Both hosts accept a pasted bearer token under "Advanced".
 */
import { useState } from "preact/hooks";
import { beginSignIn, errorMessage, SignInPageNotOpenedError, useManualToken } from "../core/auth";
import { isDesktopShell, originOf, serviceHosts } from "../core/host";
import {
  advancedOpen,
  browserSignInOpened,
  loginBusy,
  loginError,
  manualApiBaseInput,
  manualTokenInput,
  signInAddress,
} from "../core/loginState";
import { checkSession } from "../core/session";
import { describeLoginError } from "./loginErrorText";
import "../styles/login.css";

export {
  advancedOpen,
  browserSignInOpened,
  loginBusy,
  loginError,
  manualApiBaseInput,
  manualTokenInput,
  signInAddress,
};

export const APP_VERSION = "2.0.0";

/** Root page of the web console, where a hosted-page user signs in. */
export function consoleSignInUrl(): string {
  return `${originOf(serviceHosts.consoleHost)}/`;
}

export async function startSignIn(): Promise<void> {
  loginBusy.value = true;
  loginError.value = null;
  signInAddress.value = null;
  try {
    if (!isDesktopShell()) {
      window.open(consoleSignInUrl(), "_blank", "noopener");
      browserSignInOpened.value = true;
      return;
    }
    // Resolves once the browser was asked to open; the callback arrives later as a deep link.
    await beginSignIn();
  } catch (err) {
    // No browser could be opened: the person can still open the page by hand.
    if (err instanceof SignInPageNotOpenedError) signInAddress.value = err.url;
    else loginError.value = errorMessage(err);
  } finally {
    loginBusy.value = false;
  }
}

export async function continueAfterBrowserSignIn(): Promise<void> {
  loginBusy.value = true;
  loginError.value = null;
  try {
    await checkSession();
  } finally {
    loginBusy.value = false;
  }
}

export async function submitManualToken(): Promise<void> {
  const token = manualTokenInput.value.trim();
  if (!token) return;
  const base = manualApiBaseInput.value.trim();
  await useManualToken(token, base || undefined);
  await checkSession();
}

/** The sign-in address to open by hand, with a Copy button (the browser could not be opened). */
function SignInAddress({ url }: { url: string }) {
  const [copied, setCopied] = useState(false);
  const copy = async (field: HTMLInputElement | null) => {
    try {
      await navigator.clipboard.writeText(url);
      setCopied(true);
    } catch {
      // Without clipboard access the address is at least selected for copying by hand.
      field?.select();
    }
  };
  return (
    <section class="login-address">
      <p class="login-address__text">
        No web browser could be opened. Open this address in a browser to sign in, then come back here.
      </p>
      <div class="login-address__row">
        <input
          id="login-address"
          class="login-address__field"
          type="text"
          readOnly
          aria-label="Sign-in address"
          value={url}
          onFocus={(e) => e.currentTarget.select()}
        />
        <button
          type="button"
          class="btn-ghost login-address__copy"
          onClick={(e) => void copy(e.currentTarget.parentElement?.querySelector("input") ?? null)}
        >
          {copied ? "Copied" : "Copy"}
        </button>
      </div>
    </section>
  );
}

function LoginError({ raw, busy }: { raw: string; busy: boolean }) {
  const { text, signInAgain } = describeLoginError(raw);
  return (
    <div class="login-err-box" role="alert">
      <p class="login-err">{text}</p>
      {signInAgain && (
        <button type="button" class="btn-ghost login-err__again" disabled={busy} onClick={() => void startSignIn()}>
          Sign in again
        </button>
      )}
    </div>
  );
}

function AdvancedSection() {
  return (
    <section class="login-advanced">
      <label class="login-advanced__label" for="login-api-base">
        API base (optional)
      </label>
      <input
        id="login-api-base"
        class="login-advanced__field"
        type="text"
        placeholder={originOf(serviceHosts.mobileApiHost)}
        value={manualApiBaseInput.value}
        onInput={(e) => {
          manualApiBaseInput.value = e.currentTarget.value;
        }}
      />
      <label class="login-advanced__label" for="login-token">
        Access token
      </label>
      <input
        id="login-token"
        class="login-advanced__field"
        type="password"
        placeholder="paste a bearer token"
        value={manualTokenInput.value}
        onInput={(e) => {
          manualTokenInput.value = e.currentTarget.value;
        }}
      />
      <button type="button" class="btn-ghost" onClick={() => void submitManualToken()}>
        Use token
      </button>
    </section>
  );
}

export function LoginScreen() {
  const busy = loginBusy.value;
  return (
    <div class="login-screen">
      <div class="login-card">
        <div class="login-brand">qUELVo</div>
        <h1 class="login-title">Your entire qUELVo, one thought away.</h1>
        <p class="muted">Sign in with your qUELVo account to open your vault.</p>
        <button
          type="button"
          class="btn-primary btn-lg login-primary"
          disabled={busy}
          onClick={() => void startSignIn()}
        >
          {busy ? "Opening browser…" : "Sign in with qUELVo"}
        </button>
        {browserSignInOpened.value && (
          <>
            <p class="muted login-continue-hint">Signed in? Come back to this tab and continue.</p>
            <button
              type="button"
              class="btn-ghost btn-lg"
              disabled={busy}
              onClick={() => void continueAfterBrowserSignIn()}
            >
              {busy ? "Checking…" : "I've signed in — continue"}
            </button>
          </>
        )}
        {signInAddress.value && <SignInAddress key={signInAddress.value} url={signInAddress.value} />}
        {loginError.value && <LoginError raw={loginError.value} busy={busy} />}
        <button
          type="button"
          class="login-advanced-toggle"
          onClick={() => {
            advancedOpen.value = !advancedOpen.value;
          }}
        >
          {advancedOpen.value ? "Hide" : "Advanced"}
        </button>
        {advancedOpen.value && <AdvancedSection />}
        <p class="login-foot muted">qUELVo Desktop v{APP_VERSION}</p>
      </div>
    </div>
  );
}
