/**
 * Page side of the framework's events: listen to native events (and to events other pages
 * emit), and emit events to every page or to one window.
 *
 * The shell delivers each event to the callback registered with the bridge; the native side
 * only knows the callback's id.
 */
import { invoke, ipcBridge, type IpcBridge } from "./core";

export interface NativeEvent<T> {
  event: string;
  /** The listener's id, as returned by the native side when it was registered. */
  id: number;
  payload: T;
}

export type UnlistenFn = () => void;

interface CallbackBridge extends IpcBridge {
  transformCallback(fn: (message: unknown) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
}

function callbackBridge(): CallbackBridge {
  const bridge = ipcBridge() as CallbackBridge | undefined;
  if (!bridge || typeof bridge.transformCallback !== "function") {
    throw new Error("the desktop shell's event bridge is not available");
  }
  return bridge;
}

/** The id the event plugin gives a new listener; anything else means the listen did not take. */
export function listenerIdFromReply(reply: unknown): number {
  if (typeof reply !== "number" || !Number.isSafeInteger(reply) || reply < 0) throw new Error("the event plugin gave no listener id");
  return reply;
}

async function subscribe<T>(event: string, handler: (e: NativeEvent<T>) => void, once: boolean): Promise<UnlistenFn> {
  const bridge = callbackBridge();
  let eventId: number | undefined;
  let active = true;
  const stop = () => {
    if (!active) return;
    active = false;
    bridge.unregisterCallback(callbackId);
    if (eventId !== undefined) void invoke("plugin:event|unlisten", { event, eventId }).catch(() => undefined);
  };
  const callbackId = bridge.transformCallback((message) => {
    if (!active) return;
    if (once) stop();
    handler(message as NativeEvent<T>);
  });
  try {
    eventId = listenerIdFromReply(await invoke("plugin:event|listen", { event, handler: callbackId }));
  } catch (err) {
    active = false;
    bridge.unregisterCallback(callbackId);
    throw err;
  }
  // A `once` delivery that arrived before this reply stopped without the native id; unlisten now.
  if (!active) void invoke("plugin:event|unlisten", { event, eventId }).catch(() => undefined);
  return stop;
}

/** Calls `handler` for every delivery of `event` until the returned function is called. */
export function listen<T>(event: string, handler: (e: NativeEvent<T>) => void): Promise<UnlistenFn> {
  return subscribe(event, handler, false);
}

/** Calls `handler` for the next delivery of `event` only. */
export function once<T>(event: string, handler: (e: NativeEvent<T>) => void): Promise<UnlistenFn> {
  return subscribe(event, handler, true);
}

/** Sends `event` to the listeners of every page of the application. */
export async function emit(event: string, payload?: unknown): Promise<void> {
  await invoke("plugin:event|emit", { event, payload: payload ?? null });
}

/** Sends `event` to the listeners of the page in the window labelled `target`. */
export async function emitTo(target: string, event: string, payload?: unknown): Promise<void> {
  await invoke("plugin:event|emit_to", { target, event, payload: payload ?? null });
}
