/**
 * Page side of the deep-link plugin.
 *
 * - `getStartUrls`: the "quelvo" URL the program was started with (as a one-element list), or null.
 * - `onNewUrls`: URLs handed over by later starts of the program; resolves with the unsubscribe.
 * Both are refused in windows without deep-link access (every window but "main").
 */
import { invoke, ipcBridge, type IpcBridge } from "./core";

export const NEW_URL_EVENT = "deep-link://new-url";

interface CallbackBridge extends IpcBridge {
  transformCallback(fn: (message: unknown) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
}

interface EventMessage {
  event: string;
  payload: unknown;
}

export function getStartUrls(): Promise<string[] | null> {
  return invoke<string[] | null>("plugin:deep-link|get-current");
}

export async function onNewUrls(handler: (urls: string[]) => void): Promise<() => void> {
  const bridge = ipcBridge() as CallbackBridge | undefined;
  if (!bridge || typeof bridge.transformCallback !== "function") {
    throw new Error("the desktop shell's event bridge is not available");
  }
  const callbackId = bridge.transformCallback((message) => {
    const payload = (message as EventMessage).payload;
    if (Array.isArray(payload)) handler(payload.filter((url): url is string => typeof url === "string"));
  });
  let eventId: number;
  try {
    eventId = await invoke<number>("plugin:event|listen", { event: NEW_URL_EVENT, handler: callbackId });
  } catch (err) {
    bridge.unregisterCallback(callbackId);
    throw err;
  }
  return () => {
    bridge.unregisterCallback(callbackId);
    void invoke("plugin:event|unlisten", { event: NEW_URL_EVENT, eventId }).catch(() => undefined);
  };
}
