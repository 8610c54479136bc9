// A later start of the program hands its arguments to the running copy and ends with status 0.
import { existsSync, mkdirSync, utimesSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import {
  exePath,
  freshProfile,
  invokeInPage,
  recordEvents,
  recordedEvents,
  runCopy,
  startApp,
  testMarkers,
  waitFor,
  type RecordedEvent,
  type RunningApp,
} from "./desktop";

const NEW_URL = "deep-link://new-url";
const ARGS = "deep-link-args";

let app: RunningApp;
const profile = freshProfile();
const convertDir = join(profile.env.XDG_CACHE_HOME, "io.quelvo.desktop", "convert");
const convertedPdf = join(convertDir, `${"a".repeat(64)}.pdf`);

/** The copy of a conversion's input, as a job makes it in the conversion cache. */
function plantInputCopy(name: string): string {
  mkdirSync(join(convertDir, name), { recursive: true });
  writeFileSync(join(convertDir, name, "deck.pptx"), "bytes");
  return join(convertDir, name);
}

const earlierRunsCopy = plantInputCopy(".input-earlier");
const twoDaysAgo = new Date(Date.now() - 2 * 24 * 3600 * 1000);
utimesSync(earlierRunsCopy, twoDaysAgo, twoDaysAgo);
// A copy made a moment ago may be a live job of the program of another profile: it stays.
const recentCopy = plantInputCopy(".input-recent");
writeFileSync(convertedPdf, "%PDF-");

beforeAll(async () => {
  app = await startApp({ profile });
  await recordEvents(app, [NEW_URL, ARGS]);
});
afterAll(async () => app?.close());

async function eventsAfter(count: number, expected: number): Promise<RecordedEvent[]> {
  const all = await waitFor(async () => {
    const events = await recordedEvents(app);
    return events.length >= count + expected ? events : undefined;
  }, `${expected} more events`);
  return all.slice(count);
}

describe("a later start", () => {
  test("leaves the running copy's conversion inputs; its own start swept an earlier run's and kept a recent one", async () => {
    expect(existsSync(earlierRunsCopy)).toBe(false);
    expect(existsSync(join(recentCopy, "deck.pptx"))).toBe(true);
    expect(existsSync(convertedPdf)).toBe(true);
    const runningInput = plantInputCopy(".input-running");
    const copy = await runCopy([], profile.env);
    expect(copy.code).toBe(0);
    expect(existsSync(join(runningInput, "deck.pptx"))).toBe(true);
  });

  test("with a sign-in URL: new-URL event, then deep-link-args, then focus; the later copy exits 0", async () => {
    const url = "quelvo://auth/callback?code=abc&state=xyz";
    const before = (await recordedEvents(app)).length;
    const markersBefore = testMarkers(app.stderr()).length;

    const copy = await runCopy([url]);
    expect(copy.code).toBe(0);

    expect(await eventsAfter(before, 2)).toEqual([
      { event: NEW_URL, payload: [url] },
      { event: ARGS, payload: [exePath, url] },
    ]);
    const markers = await waitFor(() => {
      const m = testMarkers(app.stderr()).slice(markersBefore);
      return m.some((line) => line.startsWith("focus main")) ? m : undefined;
    }, "the focus request");
    expect(markers.filter((m) => /^(emit|focus)/.test(m))).toEqual([
      `emit ${NEW_URL} ${JSON.stringify([url])}`,
      `emit ${ARGS} ${JSON.stringify([exePath, url])}`,
      "focus main visible=1 minimised=0",
    ]);
    // The link also becomes the deep-link plugin's current URL.
    expect(await invokeInPage(app, "plugin:deep-link|get-current")).toEqual({ ok: true, value: [url] });
  });

  test.each([
    ["no arguments", []],
    ["two URLs", ["quelvo://auth/callback?code=1", "quelvo://auth/callback?code=2"]],
    ["an option before a URL", ["--flag", "quelvo://auth/callback?code=3"]],
    ["a URL of another scheme", ["https://app.localhost/auth/callback"]],
  ])("with %s: only deep-link-args, carrying every argument", async (_name, args) => {
    const before = (await recordedEvents(app)).length;
    const copy = await runCopy(args);
    expect(copy.code).toBe(0);
    expect(await eventsAfter(before, 1)).toEqual([{ event: ARGS, payload: [exePath, ...args] }]);
    // Give a wrongly emitted new-URL event the chance to arrive before checking there is none.
    await runCopy(["--settle"]);
    const events = (await recordedEvents(app)).slice(before);
    expect(events.filter((e) => e.event === NEW_URL)).toEqual([]);
  });

  test("two starts in quick succession: two events, each with its own arguments", async () => {
    const before = (await recordedEvents(app)).length;
    const [first, second] = await Promise.all([runCopy(["one"]), runCopy(["two"])]);
    expect([first.code, second.code]).toEqual([0, 0]);
    const events = await eventsAfter(before, 2);
    expect(events.map((e) => e.event)).toEqual([ARGS, ARGS]);
    expect(events.map((e) => e.payload)).toEqual(
      expect.arrayContaining([
        [exePath, "one"],
        [exePath, "two"],
      ]),
    );
  });

  test("with an argument that is not UTF-8: every argument arrives in order, and nothing complains", async () => {
    const before = (await recordedEvents(app)).length;
    // The shell passes the byte 0xE9 on its own ("café" in Latin-1), as a file name might be.
    const copy = await runCopy(["-c", 'exec "$0" before "$(printf "caf\\351")" after', exePath], {}, 30_000, "/bin/sh");
    expect(copy.code).toBe(0);
    expect(copy.stderr).not.toMatch(/CRITICAL|WARNING/);
    expect(await eventsAfter(before, 1)).toEqual([{ event: ARGS, payload: [exePath, "before", "caf\uFFFD", "after"] }]);
    expect(app.stderr()).not.toMatch(/GLib-CRITICAL|GLib-GIO-CRITICAL/);
  });
});
