import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ContainerResult, ListenerHandlers } from "../../assistant/voice";
import { FINAL_GRACE_MS, RECONNECT_DELAY_MS, RESTART_DELAY_MS, SILENCE_HINT_MS, SILENCE_STOP_MS } from "./captureMachine";
import type { TranscriptSegment } from "../meetingRecords";
import { MeetingCapture, type CaptureDeps, type UtteranceListener } from "./MeetingCapture";

/** One utterance of a scripted recogniser; the test speaks, fails and ends it by hand. */
class FakeListener implements UtteranceListener {
  handlers: ListenerHandlers = {};
  started = false;
  stopped = false;
  aborted = false;
  private heard = "";
  constructor(private readonly startResult: (h: ListenerHandlers) => boolean) {}
  start(handlers: ListenerHandlers): boolean {
    this.handlers = handlers;
    this.started = this.startResult(handlers);
    return this.started;
  }
  stop(): void {
    this.stopped = true;
  }
  abort(): void {
    this.aborted = true;
  }
  partial(text: string): void {
    if (!this.aborted) this.handlers.onPartial?.(text);
  }
  /** The recogniser's final result followed by its end, as the listener reports them. */
  say(text: string): void {
    this.heard = text;
    this.end();
  }
  fail(code: string): void {
    if (this.aborted) return;
    this.handlers.onError?.(code);
    this.end();
  }
  end(): void {
    if (this.aborted) return;
    if (this.heard.trim() !== "") this.handlers.onFinal?.(this.heard.trim());
    this.handlers.onEnd?.();
  }
}

function rig(options: { available?: boolean; inContainer?: boolean; container?: () => Promise<ContainerResult>; startResult?: (h: ListenerHandlers) => boolean } = {}) {
  const listeners: FakeListener[] = [];
  const states: string[] = [];
  const errors: string[] = [];
  const sent: TranscriptSegment[] = [];
  const partials: string[] = [];
  const silenceStops: number[] = [];
  const deps: CaptureDeps = {
    sendSegment: (segment) => sent.push(segment),
    makeListener: () => {
      const listener = new FakeListener(options.startResult ?? (() => true));
      listeners.push(listener);
      return listener;
    },
    recognitionAvailable: () => options.available ?? true,
    isMobileContainer: () => options.inContainer ?? false,
    recognizeInContainer: options.container ?? (async () => ({})),
    now: () => Date.now(),
  };
  const capture = new MeetingCapture(
    "m-1",
    {
      onState: (s) => states.push(s),
      onError: (m) => errors.push(m),
      onPartial: (t) => partials.push(t),
      onFinal: () => undefined,
      onSilenceStop: () => silenceStops.push(Date.now()),
    },
    deps,
  );
  const last = () => listeners[listeners.length - 1]!;
  return { capture, listeners, states, errors, sent, partials, silenceStops, last };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_700_000_000_000);
});
afterEach(() => {
  vi.useRealTimers();
});

describe("MeetingCapture", () => {
  it("restarts recognition after every utterance and sends each finished one once, with its time", () => {
    const r = rig();
    r.capture.start();
    expect(r.states).toEqual(["listening"]);
    vi.advanceTimersByTime(2_000);
    r.last().partial("hello");
    r.last().say("  hello everyone ");
    expect(r.sent).toEqual([{ speaker: "Me", text: "hello everyone", ts: 2_000 }]);
    expect(r.partials).toEqual(["hello"]);
    expect(r.listeners).toHaveLength(1);
    vi.advanceTimersByTime(RESTART_DELAY_MS - 1);
    expect(r.listeners).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(r.listeners).toHaveLength(2);
    r.capture.setSpeaker(" Them ");
    r.last().say("and you");
    expect(r.sent.map((s) => [s.speaker, s.text])).toEqual([
      ["Me", "hello everyone"],
      ["Them", "and you"],
    ]);
    // An utterance of nothing but a quiet end ("no-speech") restarts without a change of state.
    vi.advanceTimersByTime(RESTART_DELAY_MS);
    r.last().end();
    vi.advanceTimersByTime(RESTART_DELAY_MS);
    expect(r.listeners).toHaveLength(4);
    expect(r.states).toEqual(["listening"]);
  });

  it("reconnects after every recoverable error, without limit, in the same generation", () => {
    const r = rig();
    r.capture.start();
    for (let i = 0; i < 5; i++) {
      r.last().fail("network");
      expect(r.capture.state).toBe("reconnecting");
      vi.advanceTimersByTime(RECONNECT_DELAY_MS);
      expect(r.capture.state).toBe("listening");
    }
    expect(r.listeners).toHaveLength(6);
    expect(r.states).toEqual(["listening", ...Array(5).fill(["reconnecting", "listening"]).flat()]);
    // The cycle after the reconnections still delivers.
    r.last().say("still here");
    expect(r.sent).toHaveLength(1);
  });

  it("a listener that reports an error from inside its start is handled after the start has returned", () => {
    let first = true;
    const r = rig({
      startResult: (h) => {
        if (!first) return true;
        first = false;
        h.onError?.("audio-capture");
        return false;
      },
    });
    r.capture.start();
    expect(r.capture.state).toBe("reconnecting");
    vi.advanceTimersByTime(RECONNECT_DELAY_MS);
    expect(r.listeners).toHaveLength(2);
    expect(r.last().started).toBe(true);
  });

  it("a refused microphone fails with its text and resume starts a fresh attempt", () => {
    const r = rig();
    r.capture.start();
    const first = r.last();
    first.fail("not-allowed");
    expect(r.errors).toEqual(["Microphone permission was denied. Enable mic access to capture the meeting."]);
    expect(r.capture.state).toBe("error");
    expect(first.aborted).toBe(true);
    vi.advanceTimersByTime(10_000);
    expect(r.listeners).toHaveLength(1);
    r.capture.resume();
    expect(r.capture.state).toBe("listening");
    expect(r.listeners).toHaveLength(2);
  });

  it("without a recogniser the start fails at once and listens to nothing", () => {
    const r = rig({ available: false });
    r.capture.start();
    expect(r.states).toEqual(["error"]);
    expect(r.errors).toEqual(["Speech recognition is unavailable in this browser."]);
    expect(r.listeners).toHaveLength(0);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("shows the silence hint once after 20 s and stops itself after 15 minutes", () => {
    const r = rig();
    r.capture.start();
    vi.advanceTimersByTime(SILENCE_HINT_MS);
    expect(r.capture.state).toBe("no-audio");
    vi.advanceTimersByTime(60_000);
    expect(r.states).toEqual(["listening", "no-audio"]);
    r.last().say("anyone?");
    expect(r.capture.state).toBe("listening");
    vi.advanceTimersByTime(RESTART_DELAY_MS);
    const listening = r.last();
    vi.advanceTimersByTime(SILENCE_STOP_MS);
    expect(r.capture.state).toBe("idle");
    expect(r.silenceStops).toHaveLength(1);
    // Stopped on the silence check that found 15 minutes since the last utterance.
    expect(r.capture.elapsedMs).toBe(SILENCE_HINT_MS + 60_000 + SILENCE_STOP_MS);
    vi.advanceTimersByTime(FINAL_GRACE_MS);
    expect(listening.aborted).toBe(true);
    expect(vi.getTimerCount()).toBe(0);
    r.capture.resume();
    expect(r.capture.state).toBe("idle");
  });

  it("pause takes the final text of the utterance in progress within the grace period", async () => {
    const r = rig();
    r.capture.start();
    vi.advanceTimersByTime(1_000);
    const speaking = r.last();
    speaking.partial("we agreed to");
    r.capture.pause();
    expect(speaking.stopped).toBe(true);
    expect(speaking.aborted).toBe(false);
    let settled = false;
    void r.capture.settled().then(() => (settled = true));
    vi.advanceTimersByTime(400);
    speaking.say("we agreed to ship on Friday");
    await Promise.resolve();
    expect(settled).toBe(true);
    expect(r.sent.map((s) => s.text)).toEqual(["we agreed to ship on Friday"]);
    vi.advanceTimersByTime(RESTART_DELAY_MS * 3);
    expect(r.listeners).toHaveLength(1);
    expect(r.capture.state).toBe("paused");
  });

  it("a final text after the grace period is dropped and the recogniser aborted", () => {
    const r = rig();
    r.capture.start();
    const speaking = r.last();
    r.capture.stop();
    vi.advanceTimersByTime(FINAL_GRACE_MS);
    expect(speaking.aborted).toBe(true);
    speaking.handlers.onFinal?.("too late");
    expect(r.sent).toEqual([]);
  });

  it("an old recogniser's events never reach a resumed capture", () => {
    const r = rig();
    r.capture.start();
    const old = r.last();
    r.capture.pause();
    r.capture.resume();
    expect(old.aborted).toBe(true);
    // Its late callbacks arrive anyway (a recogniser that ignores the abort).
    old.handlers.onError?.("not-allowed");
    old.handlers.onFinal?.("stale words");
    old.handlers.onEnd?.();
    expect(r.capture.state).toBe("listening");
    expect(r.sent).toEqual([]);
    vi.advanceTimersByTime(RESTART_DELAY_MS);
    expect(r.listeners).toHaveLength(2);
  });

  it("runs the container's recogniser in a loop inside the mobile container until paused", async () => {
    const texts = ["first", "", "second"];
    const container = vi.fn(async (): Promise<ContainerResult> => ({ text: texts.shift() ?? "" }));
    const r = rig({ inContainer: true, available: false, container });
    r.capture.start();
    await vi.advanceTimersByTimeAsync(RESTART_DELAY_MS * 3);
    expect(r.sent.map((s) => s.text)).toEqual(["first", "second"]);
    r.capture.pause();
    const calls = container.mock.calls.length;
    await vi.advanceTimersByTimeAsync(RESTART_DELAY_MS * 5);
    expect(container.mock.calls.length).toBeLessThanOrEqual(calls);
    expect(r.listeners).toHaveLength(0);
  });

  it("elapsed time runs through a pause and freezes at the stop", () => {
    const r = rig();
    r.capture.start();
    vi.advanceTimersByTime(30_000);
    r.capture.pause();
    vi.advanceTimersByTime(30_000);
    expect(r.capture.elapsedMs).toBe(60_000);
    r.capture.stop();
    r.capture.stop();
    vi.advanceTimersByTime(30_000);
    expect(r.capture.elapsedMs).toBe(60_000);
  });

  it("dispose aborts everything, clears every timer, and a second dispose does nothing", () => {
    const r = rig();
    r.capture.start();
    r.last().fail("network");
    vi.advanceTimersByTime(RECONNECT_DELAY_MS);
    r.last().fail("network");
    const states = r.states.length;
    // A reconnection is pending: its timer goes too.
    r.capture.dispose();
    expect(vi.getTimerCount()).toBe(0);
    vi.advanceTimersByTime(RECONNECT_DELAY_MS);
    expect(r.listeners).toHaveLength(2);
    const again = rig();
    again.capture.start();
    again.capture.dispose();
    expect(again.last().aborted).toBe(true);
    expect(vi.getTimerCount()).toBe(0);
    r.capture.dispose();
    r.capture.start();
    vi.advanceTimersByTime(SILENCE_STOP_MS);
    expect(r.listeners).toHaveLength(2);
    expect(r.states.slice(states)).toEqual(["idle"]);
  });
});
