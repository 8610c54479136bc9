/**
 * Page side of the desktop shell's IPC bridge.
 *
 * The shell injects `window.__QUELVO_IPC__` into the top frame of every page it serves.
 * `invoke` sends one command with one JSON object of arguments and settles exactly once:
 * it resolves with the command's value or rejects with the shell's error text.
 */
export interface IpcBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
}

declare global {
  interface Window {
    __QUELVO_IPC__?: IpcBridge;
  }
}

export function ipcBridge(): IpcBridge | undefined {
  return typeof window !== "undefined" ? window.__QUELVO_IPC__ : undefined;
}

export function invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
  const bridge = ipcBridge();
  if (!bridge) return Promise.reject("the desktop shell's IPC bridge is not available");
  return bridge.invoke(cmd, args);
}
