/**
 * Root component: applies the appearance, starts the session and shows the start-up splash,
 * the login screen or the signed-in view by `authState`.
 */
import { useEffect } from "preact/hooks";
import { startSession } from "../core/auth";
import { authState } from "../core/session";
import { AppShell } from "./AppShell";
import { LoginScreen } from "./LoginScreen";
import { toastRefusedWrites } from "./refusedWritesToast";
import { initAppearance } from "./theme";

export function BootSplash() {
  return (
    <div class="boot-splash">
      <div>
        <div class="login-brand">qUELVo</div>
        <p class="muted">Opening your qUELVo…</p>
      </div>
    </div>
  );
}

/** Runs the session start once; the deep-link watching it begins ends when the root goes away. */
function useSessionStart(): void {
  useEffect(() => {
    let unmounted = false;
    let stop: (() => void) | null = null;
    void startSession().then((stopWatching) => {
      if (unmounted) stopWatching();
      else stop = stopWatching;
    });
    return () => {
      unmounted = true;
      stop?.();
    };
  }, []);
}

export function AppRoot() {
  useEffect(() => {
    initAppearance();
  }, []);
  useEffect(() => toastRefusedWrites(), []);
  useSessionStart();

  switch (authState.value) {
    case "booting":
      return <BootSplash />;
    case "anon":
      return <LoginScreen />;
    case "authed":
      return <AppShell />;
  }
}
