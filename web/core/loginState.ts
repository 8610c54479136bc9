/**
 * Login-screen state, created with the client core's state and kept for the page's life,
 * so the screen shows the same values when it is left and shown again.
 */
import { signal } from "@preact/signals";

/** A sign-in step is under way (browser being opened, session being checked). */
export const loginBusy = signal(false);
/** The failure a person must see on the login screen, or null. */
export const loginError = signal<string | null>(null);
export const advancedOpen = signal(false);
export const manualTokenInput = signal("");
export const manualApiBaseInput = signal("");
/** The web console was opened for sign-in in another tab (hosted page only). */
export const browserSignInOpened = signal(false);
/** The sign-in page's address when no browser could be opened for it (desktop shell only), or null. */
export const signInAddress = signal<string | null>(null);
