/**
 * Root component: applies the appearance, starts the session and shows the start-up splash,
 * the login screen or the signed-in view by `authState`. The signed-in view's modules load
 * when the session is first signed in, so a window that opens on the login screen never holds them.
 */
import { signal } from "@preact/signals";
import { useEffect } from "preact/hooks";
import { startSession } from "../core/auth";
import { authState } from "../core/session";
import { viewerWindowPath } from "../core/viewerAddress";
import type { AppShell as AppShellView } from "./AppShell";
import { LoginScreen } from "./LoginScreen";
import { toastRefusedWrites, toastUnwatchedCopies } from "./refusedWritesToast";
import { ViewerWindowPage } from "./slots";
import { initAppearance } from "./theme";

export function BootSplash({ failure }: { failure?: string }) {
  return (
    <div class="boot-splash">
      <div>
        <div class="login-brand">qUELVo</div>
        {failure ? (
          <p role="alert">Could not open qUELVo: {failure}. Reload the window to try again.</p>
        ) : (
          <p class="muted">Opening your qUELVo…</p>
        )}
      </div>
    </div>
  );
}

type ShellLoad =
  | { state: "idle" | "loading" }
  | { state: "ready"; view: typeof AppShellView }
  | { state: "failed"; message: string };
const shellLoad = signal<ShellLoad>({ state: "idle" });

/** Loads the signed-in view's modules once; the root re-renders when they are in. */
function loadShell(): void {
  if (shellLoad.value.state !== "idle") return;
  shellLoad.value = { state: "loading" };
  import("./AppShell").then(
    (module) => {
      shellLoad.value = { state: "ready", view: module.AppShell };
    },
    (error: unknown) => {
      shellLoad.value = { state: "failed", message: error instanceof Error ? error.message : String(error) };
    },
  );
}

function Shell() {
  useEffect(loadShell, []);
  const load = shellLoad.value;
  if (load.state === "ready") return <load.view />;
  if (load.state === "failed") return <BootSplash failure={load.message} />;
  return <BootSplash />;
}

/** A window whose address names a document shows that document alone; any other the whole shell. */
function SignedIn() {
  const path = viewerWindowPath();
  return path ? <ViewerWindowPage path={path} /> : <Shell />;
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
  useEffect(() => toastUnwatchedCopies(), []);
  useSessionStart();

  switch (authState.value) {
    case "booting":
      return <BootSplash />;
    case "anon":
      return <LoginScreen />;
    case "authed":
      return <SignedIn />;
  }
}
