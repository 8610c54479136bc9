// A page that loads the client core as the app does and hands it to browser tests.
import * as api from "../../../web/core/api";
import * as eventStream from "../../../web/core/eventStream";
import * as mutationId from "../../../web/core/mutationId";
import * as orgs from "../../../web/core/orgs";
import * as outbox from "../../../web/core/outbox";
import * as outboxReplay from "../../../web/core/outboxReplay";
import * as session from "../../../web/core/session";
import * as tokens from "../../../web/core/tokens";
import { secureStore } from "../../../web/core/secureStore";

/** Errors cross into the test as plain records. */
function describeError(err: unknown): Record<string, unknown> {
  if (!(err instanceof Error)) return { message: String(err) };
  return { ...err, kind: err.constructor.name, name: err.name, message: err.message };
}

async function settle<T>(work: Promise<T>): Promise<{ ok: true; value: T } | { ok: false; error: Record<string, unknown> }> {
  try {
    return { ok: true, value: await work };
  } catch (err) {
    return { ok: false, error: describeError(err) };
  }
}

async function collectStream(path: string, body?: unknown, stopAfter?: number): Promise<string[]> {
  const seen: string[] = [];
  for await (const data of eventStream.apiEventStream(path, body)) {
    seen.push(data);
    if (stopAfter !== undefined && seen.length >= stopAfter) break;
  }
  return seen;
}

const core = {
  api, eventStream, mutationId, orgs, outbox, outboxReplay, session, tokens,
  store: secureStore(),
  settle,
  collectStream,
  authState: () => session.authState.value,
};

declare global {
  interface Window {
    __core: typeof core;
  }
}

window.__core = core;
document.getElementById("app")!.textContent = "core ready";
