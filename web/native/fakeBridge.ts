/**
 * For tests: a stand-in for the bridge the shell injects. It records every invocation, answers
 * with `reply` (an Error becomes a rejection with its text, as the shell rejects with a string)
 * and can deliver events to registered callbacks.
 */
import { vi } from "vitest";

export function installBridge(reply: (cmd: string, args: Record<string, unknown>) => unknown) {
  const callbacks = new Map<number, (m: unknown) => void>();
  let next = 1;
  const calls: Array<[string, Record<string, unknown>]> = [];
  window.__QUELVO_IPC__ = {
    invoke: vi.fn(async (cmd: string, args: Record<string, unknown> = {}) => {
      calls.push([cmd, args]);
      const value = reply(cmd, args);
      if (value instanceof Error) throw value.message;
      return value;
    }),
    transformCallback: (fn: (m: unknown) => void) => {
      callbacks.set(next, fn);
      return next++;
    },
    unregisterCallback: (id: number) => callbacks.delete(id),
  } as never;
  const deliver = (id: number, event: string, payload: unknown) => callbacks.get(id)?.({ event, id: 7, payload });
  return { calls, callbacks, deliver };
}
