// Test helpers for the durable text path: a page's local storage in memory, and a service
// holding one text whose writes the test lets land, lose or cut.
import { OfflineQueuedError } from "../../core/api";
import { createDurableText, type DurableText } from "./durableText";

/** A window with only what kept writes use: local storage and the page's origin. */
export function memoryWindow(): { localStorage: Storage; location: { origin: string } } {
  const values = new Map<string, string>();
  const localStorage: Storage = {
    get length() {
      return values.size;
    },
    key: (index) => [...values.keys()][index] ?? null,
    getItem: (key) => values.get(key) ?? null,
    setItem: (key, value) => void values.set(key, String(value)),
    removeItem: (key) => void values.delete(key),
    clear: () => values.clear(),
  };
  return { localStorage, location: { origin: "http://app.test" } };
}

/** A write on its way: the test decides whether it lands and whether its reply comes back. */
export interface OutgoingWrite {
  text: string;
  /** Lands and answers. */
  land(): void;
  /** Lands, but the reply never comes (the page went away, the connection was cut). */
  landUnanswered(): void;
  /** Never reaches the service. */
  lose(): void;
  /** The service refuses it (a 500). */
  refuse(): void;
  /** Never reaches the service now: the client core put it into the outbox. */
  queue(): void;
}

export interface FakeTextService {
  text: string;
  /** While true, each write waits for the test in `outgoing`; otherwise it lands at once. */
  hold: boolean;
  /** What each conflict copy holds, oldest copy first. */
  readonly copies: string[];
  /** Writes not yet settled, oldest first (only when writes are held). */
  readonly outgoing: OutgoingWrite[];
  /** A page's durable path to the service's text. */
  writer(): DurableText;
}

export const ENDPOINT = "/api/mobile/test/page";
export const FILE = "page.md";
export const COPY = "page-conflict.md";

export function fakeTextService(text: string, options: { hold?: boolean } = {}): FakeTextService {
  const copies: string[] = [];
  const outgoing: OutgoingWrite[] = [];
  const service: FakeTextService = {
    text,
    hold: options.hold ?? false,
    copies,
    outgoing,
    writer: () =>
      createDurableText({
        endpoint: ENDPOINT,
        file: FILE,
        read: async () => service.text,
        put: (written) => {
          if (!service.hold) {
            service.text = written;
            return Promise.resolve();
          }
          return new Promise<void>((resolve, reject) => {
            const settle = () => outgoing.splice(outgoing.indexOf(write), 1);
            const write: OutgoingWrite = {
              text: written,
              land: () => {
                settle();
                service.text = written;
                resolve();
              },
              landUnanswered: () => {
                settle();
                service.text = written;
                reject(new TypeError("Failed to fetch"));
              },
              lose: () => {
                settle();
                reject(new TypeError("Failed to fetch"));
              },
              refuse: () => {
                settle();
                reject(new Error("api 500"));
              },
              queue: () => {
                settle();
                reject(new OfflineQueuedError());
              },
            };
            outgoing.push(write);
          });
        },
        keepCopy: async (mine, at) => {
          // Every copy is named COPY here: a rewrite changes the copy made last.
          if (at === undefined) copies.push(mine);
          else copies[copies.length - 1] = mine;
          return COPY;
        },
      }),
  };
  return service;
}

/** Opens the text as a reloaded page does: shows what `opened` says, sends a kept change again, waits for a conflict copy. */
export async function reopen(service: FakeTextService): Promise<{ shown: string; writer: DurableText }> {
  service.hold = false;
  const writer = service.writer();
  const opened = writer.opened(service.text);
  if (opened.verdict === "resend") {
    const outcome = await writer.write(opened.text);
    if (typeof outcome === "object") return { shown: outcome.theirs, writer };
  }
  if (opened.conflict) return { shown: (await opened.conflict).theirs, writer };
  return { shown: opened.text, writer };
}
