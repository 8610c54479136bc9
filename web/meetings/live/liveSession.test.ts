import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { EndpointTable } from "../../core/endpoints";
import { keepWrite } from "../../core/keptWrites";
import { memoryWindow } from "../../workspace/kit/durableTesting";
import { OfflineQueuedError } from "../../core/api";
import { pageReports } from "../../core/outboxReplay";
import { DesktopCaptureError } from "../capture/audioMixer";
import type { CaptureArgs } from "../captureArgs";
import { MIC_BLOCKED_TEXT, ENHANCE_FAILED_TEXT, formatClock, durationMinutes, captureStatusLabel } from "./liveFormat";
import { createLiveSession, NOTES_DELAY_MS, NOTES_RETRY_MS, type LiveApi, type LiveMixer } from "./liveSession";

const args: CaptureArgs = { title: "Weekly", source: "mic", template: "default" };

function fakeMixer(options: { deny?: boolean; elapsed?: () => number } = {}) {
  const calls: string[] = [];
  const mixer: LiveMixer = {
    acquire: async () => {
      calls.push("acquire");
      if (options.deny) throw new DesktopCaptureError("mic-denied");
      return { mic: true, system: false };
    },
    startSTT: async (_id, cb) => {
      calls.push("startSTT");
      cb.onState?.("listening");
    },
    setSpeaker: () => undefined,
    pause: () => void calls.push("pause"),
    resume: () => void calls.push("resume"),
    settled: async () => void calls.push("settled"),
    teardown: () => void calls.push("teardown"),
    level: () => 0.4,
    get elapsedMs() {
      return options.elapsed?.() ?? 0;
    },
  } as LiveMixer;
  return { mixer, calls };
}

function fakeApi(overrides: Partial<LiveApi> = {}) {
  const log: string[] = [];
  const api: LiveApi = {
    createMeeting: vi.fn(async () => (log.push("create"), { id: "m-1" })),
    getMeeting: vi.fn(async () => (log.push("get"), { raw_notes: "earlier", note: "", note_path: "" })),
    postTranscript: vi.fn(async () => void log.push("transcript")),
    saveMeetingNotes: vi.fn(async (_id: string, text: string) => void log.push(`notes:${text}`)),
    stopMeeting: vi.fn(async (_id: string, minutes: number) => void log.push(`stop:${minutes}`)),
    enhanceMeeting: vi.fn(async () => (log.push("enhance"), { markdown: "# Note", path: "notes/x.md", next_steps: [] })),
    ...overrides,
  };
  return { api, log };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("live session", () => {
  it("formats the clock, the duration and the status as the screen shows them", () => {
    expect(formatClock(75 * 60_000 + 3_000)).toBe("75:03");
    expect(formatClock(-5)).toBe("0:00");
    expect([29_000, 90_000].map(durationMinutes)).toEqual([0, 2]);
    expect(captureStatusLabel("listening", true)).toBe("Paused");
    expect(captureStatusLabel("idle", false)).toBe("Ready");
  });

  it("Try again after a refused microphone reuses the meeting already created", async () => {
    const { api } = fakeApi();
    const mixers = [fakeMixer({ deny: true }), fakeMixer()];
    const s = createLiveSession(args, { api, makeMixer: () => mixers.shift()!.mixer, onDone: vi.fn(), onLeave: vi.fn() });
    await s.start();
    expect(s.phase.value).toBe("denied");
    expect(s.failureText.value).toBe(MIC_BLOCKED_TEXT);
    await s.start();
    expect(s.phase.value).toBe("live");
    expect(api.createMeeting).toHaveBeenCalledTimes(1);
    s.release();
  });

  it.each([
    ["a new meeting whose microphone failed is stopped", args, true, ["create", "stop:0"]],
    ["a resumed meeting whose microphone failed stays live", { ...args, resumeId: "m-9" }, true, ["get"]],
    ["a meeting that captured stays live", args, false, ["create"]],
  ])("leaving the screen: %s", async (_case, captureArgs, deny, expected) => {
    const { api, log } = fakeApi();
    const s = createLiveSession(captureArgs, { api, makeMixer: () => fakeMixer({ deny }).mixer, onDone: vi.fn(), onLeave: vi.fn() });
    await s.start();
    s.leave();
    await vi.advanceTimersByTimeAsync(0);
    expect(log).toEqual(expected);
    expect(api.stopMeeting).toHaveBeenCalledTimes(expected.includes("stop:0") ? 1 : 0);
  });

  it("a start overtaken by leaving releases the microphone it was waiting for", async () => {
    const { api } = fakeApi();
    const m = fakeMixer();
    let grant: () => void = () => undefined;
    m.mixer.acquire = () => new Promise((resolve) => (grant = () => resolve({ mic: true, system: false })));
    const onLeave = vi.fn();
    const s = createLiveSession(args, { api, makeMixer: () => m.mixer, onDone: vi.fn(), onLeave });
    const starting = s.start();
    await vi.advanceTimersByTimeAsync(0);
    s.leave();
    grant();
    await starting;
    expect(onLeave).toHaveBeenCalled();
    expect(m.calls).toContain("teardown");
    expect(m.calls).not.toContain("startSTT");
  });

  it("stop flushes the notes, lets the last utterance finish, stops with whole minutes and enhances", async () => {
    const { api, log } = fakeApi();
    const m = fakeMixer({ elapsed: () => 90_000 });
    const onDone = vi.fn();
    const s = createLiveSession(args, { api, makeMixer: () => m.mixer, onDone, onLeave: vi.fn() });
    await s.start();
    s.editNotes("decided: ship");
    await s.stopAndEnhance();
    expect(log).toEqual(["create", "notes:decided: ship", "stop:2", "enhance"]);
    expect(m.calls).toEqual(["acquire", "startSTT", "pause", "settled", "teardown"]);
    expect(onDone).toHaveBeenCalledWith("m-1", expect.objectContaining({ path: "notes/x.md" }));
    s.release();
  });

  it("a failed enhancement shows a stopped capture and a second try sends the same minutes", async () => {
    const enhance = vi.fn().mockRejectedValueOnce(new Error("api 500")).mockResolvedValue({ markdown: "", path: "p", next_steps: [] });
    const { api, log } = fakeApi({ enhanceMeeting: enhance });
    let now = 150_000;
    const s = createLiveSession(args, { api, makeMixer: () => fakeMixer({ elapsed: () => now }).mixer, onDone: vi.fn(), onLeave: vi.fn() });
    await s.start();
    await s.stopAndEnhance();
    expect(s.phase.value).toBe("live");
    expect(s.errorText.value).toBe(ENHANCE_FAILED_TEXT);
    expect(s.recording.value).toBe(false);
    expect(s.captureEnded.value).toBe(true);
    now = 999_000;
    await s.stopAndEnhance();
    expect(log.filter((l) => l.startsWith("stop"))).toEqual(["stop:3", "stop:3"]);
    expect(enhance).toHaveBeenCalledTimes(2);
    s.release();
  });

  it("notes: the latest text wins, an emptied text is saved, a failure is retried and shown", async () => {
    let fail = true;
    const { api, log } = fakeApi({
      saveMeetingNotes: vi.fn(async (_id: string, text: string) => {
        if (fail) throw new TypeError("Failed to fetch");
        log.push(`notes:${text}`);
      }),
    });
    const s = createLiveSession(args, { api, makeMixer: () => fakeMixer().mixer, onDone: vi.fn(), onLeave: vi.fn() });
    await s.start();
    s.editNotes("a");
    s.editNotes("ab");
    await vi.advanceTimersByTimeAsync(NOTES_DELAY_MS);
    expect(s.notesSave.value).toBe("error");
    fail = false;
    await vi.advanceTimersByTimeAsync(NOTES_RETRY_MS);
    expect(log).toEqual(["create", "notes:ab"]);
    expect(s.notesSave.value).toBe("saved");
    s.editNotes("");
    await vi.advanceTimersByTimeAsync(NOTES_DELAY_MS);
    s.editNotes("");
    s.release();
    await vi.advanceTimersByTimeAsync(0);
    expect(log).toEqual(["create", "notes:ab", "notes:"]);
  });

  it("a resumed meeting shows the service's lines, then the lines kept here and not delivered, each once, before new ones", async () => {
    vi.stubGlobal("window", { ...memoryWindow(), addEventListener: () => undefined, removeEventListener: () => undefined });
    const said = (text: string, ts: number) => ({ speaker: "Me", text, ts });
    // The page before the reload kept two lines; the first of them reached the service.
    keepWrite(EndpointTable.meetingTranscript("m-9"), JSON.stringify([
      { segment: said("Second.", 2_000), mutationId: "mut-2" },
      { segment: said("Third.", 3_000), mutationId: "mut-3" },
    ]), []);
    const { api } = fakeApi({
      getMeeting: vi.fn(async () => ({ raw_notes: "", note: "", note_path: "", transcript: [said("First.", 1_000), said("Second.", 2_000)] })),
    });
    let hear: (segment: { speaker: string; text: string; ts: number }) => void = () => undefined;
    const m = fakeMixer();
    m.mixer.startSTT = async (_id, cb) => {
      hear = (segment) => cb.onFinal?.(segment);
      cb.onState?.("listening");
    };
    const s = createLiveSession({ ...args, resumeId: "m-9" }, { api, makeMixer: () => m.mixer, onDone: vi.fn(), onLeave: vi.fn() });
    await s.start();
    hear(said("Fourth.", 500));
    await vi.advanceTimersByTimeAsync(20);
    expect(s.transcript.chunks.value.flat().map((line) => line.text)).toEqual(["First.", "Second.", "Third.", "Fourth."]);
    expect(s.transcript.count.value).toBe(4);
    s.release();
  });

  it("notes queued offline say so until the outbox has delivered them, then say saved", async () => {
    const { api } = fakeApi({ saveMeetingNotes: vi.fn(async () => Promise.reject(new OfflineQueuedError())) });
    const s = createLiveSession(args, { api, makeMixer: () => fakeMixer().mixer, onDone: vi.fn(), onLeave: vi.fn() });
    await s.start();
    s.editNotes("offline notes");
    await vi.advanceTimersByTimeAsync(NOTES_DELAY_MS);
    expect(s.notesSave.value).toBe("queued");
    pageReports.delivered!({ method: "PUT", endpoint: EndpointTable.meetingNotes("m-1"), mutationId: "q", text: "offline notes" });
    expect(s.notesSave.value).toBe("saved");
    s.release();
  });

  it("a resumed meeting whose notes failed to load writes nothing until they load", async () => {
    const getMeeting = vi.fn().mockRejectedValueOnce(new Error("api 503")).mockResolvedValue({ raw_notes: "earlier", note: "", note_path: "" });
    const { api } = fakeApi({ getMeeting });
    const s = createLiveSession({ ...args, resumeId: "m-9" }, { api, makeMixer: () => fakeMixer().mixer, onDone: vi.fn(), onLeave: vi.fn() });
    await s.start();
    expect(s.phase.value).toBe("live");
    expect(s.notesLoad.value).toBe("failed");
    s.editNotes("");
    await vi.advanceTimersByTimeAsync(NOTES_DELAY_MS * 3);
    expect(api.saveMeetingNotes).not.toHaveBeenCalled();
    expect(api.createMeeting).not.toHaveBeenCalled();
    await s.retryNotes();
    expect(s.notes.value).toBe("earlier");
    s.editNotes("earlier, and more");
    await vi.advanceTimersByTimeAsync(NOTES_DELAY_MS);
    expect(api.saveMeetingNotes).toHaveBeenCalledWith("m-9", "earlier, and more");
    s.release();
  });
});
