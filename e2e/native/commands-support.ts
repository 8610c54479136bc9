/**
 * Helpers of the native command suites: the granted operation keys (read from the one table in
 * the native source), and running script in the page of any window through the test build's
 * hook command.
 */
import { readFileSync } from "node:fs";
import { invokeInPage, waitFor, type RunningApp } from "./desktop";

const grantSource = readFileSync(new URL("../../native/src/framework/authority/grant.cpp", import.meta.url), "utf8");

/** The 138 operation keys of the grant, "<group>:<operation>". */
export const grantedKeys: string[] = [
  ...grantSource.slice(grantSource.indexOf("kGrantedKeys")).matchAll(/^\s*"([a-z-]+:[a-z_-]+)",/gm),
].map((m) => m[1]);

/** "shell:open" -> "plugin:shell|open". */
export function commandOf(key: string): string {
  const colon = key.indexOf(":");
  return `plugin:${key.slice(0, colon)}|${key.slice(colon + 1)}`;
}

/** Arguments that keep a granted operation from changing anything: a window that does not exist,
 * a URL the shell refuses, malformed options. Whatever the reply, it must not be a refusal. */
export function harmlessArgs(key: string): Record<string, unknown> {
  const group = key.slice(0, key.indexOf(":"));
  if (group === "window") return { label: "no-such-window" };
  if (group === "webview") return { label: "no-such-window", options: { label: "e2e-refused", url: "https://example.invalid/" } };
  if (group === "dialog") return { options: 5 };
  if (key === "shell:open") return { path: "file:///etc/hostname" };
  return {};
}

export interface Outcome {
  ok: boolean;
  value?: unknown;
  error?: unknown;
}

/** Runs an async function body in the page of the window `label`; resolves with its result. */
export async function runInWindow<T>(app: RunningApp, label: string, script: string): Promise<T> {
  const reply = await invokeInPage(app, "__test_run_in_window", { label, script });
  if (!reply.ok) throw new Error(`script in ${label} failed: ${String(reply.error)}`);
  return reply.value as T;
}

/** Opens a window with the app's page under `label` and waits until its bridge is there. */
export async function openAppWindow(app: RunningApp, label: string): Promise<void> {
  const created = await invokeInPage(app, "plugin:webview|create-webview-window", { options: { label, url: "index.html" } });
  if (!created.ok) throw new Error(`could not open ${label}: ${String(created.error)}`);
  await waitFor(async () => {
    const reply = await invokeInPage(app, "__test_run_in_window", {
      label,
      script: "return document.readyState === 'complete' && !!window.__QUELVO_IPC__",
    });
    return reply.ok && reply.value === true;
  }, `the page of ${label}`);
}

/** Page-side body that invokes each [command, args] pair in order and returns the outcomes. */
export const invokeAllScript = `
  const calls = %CALLS%;
  const out = [];
  for (const [cmd, args] of calls) {
    try { out.push({ ok: true, value: await window.__QUELVO_IPC__.invoke(cmd, args) }); }
    catch (error) { out.push({ ok: false, error: String(error) }); }
  }
  return out;`;

export function invokeAllIn(app: RunningApp, label: string, calls: [string, unknown][]): Promise<Outcome[]> {
  return runInWindow<Outcome[]>(app, label, invokeAllScript.replace("%CALLS%", () => JSON.stringify(calls)));
}
