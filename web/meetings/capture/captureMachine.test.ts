import { describe, expect, it } from "vitest";
import {
  BROWSER_UNAVAILABLE_MESSAGE,
  DEVICE_UNAVAILABLE_MESSAGE,
  FINAL_GRACE_MS,
  MIC_DENIED_MESSAGE,
  RECONNECT_DELAY_MS,
  RESTART_DELAY_MS,
  SILENCE_HINT_MS,
  SILENCE_STOP_MS,
  elapsedOf,
  initialCaptureState,
  step,
  type CaptureEffect,
  type CaptureEvent,
  type CaptureState,
} from "./captureMachine";

const T0 = 1_000_000;

/** A capture listening in generation 1 since T0. */
const listening: CaptureState = {
  ...initialCaptureState(),
  status: "listening",
  active: true,
  gen: 1,
  startedAt: T0,
  lastFinalAt: T0,
};

const stopEffects = (gen: number): CaptureEffect[] => [
  { type: "cancelTimer" },
  { type: "silenceCheck", on: false },
  { type: "finishRecognizer", gen, graceMs: FINAL_GRACE_MS },
];

const fatalEffects = (message: string): CaptureEffect[] => [
  { type: "cancelTimer" },
  { type: "silenceCheck", on: false },
  { type: "abortRecognizer" },
  { type: "error", message },
  { type: "state", status: "error" },
];

type Row = [name: string, from: CaptureState, event: CaptureEvent, to: Partial<CaptureState>, effects: CaptureEffect[]];

const rows: Row[] = [
  [
    "start with recognition listens in a new generation",
    initialCaptureState(),
    { type: "start", now: T0, inContainer: false, recognitionAvailable: true },
    { status: "listening", active: true, gen: 1, startedAt: T0, lastFinalAt: T0, frozenElapsed: -1 },
    [{ type: "silenceCheck", on: true }, { type: "state", status: "listening" }, { type: "listen", gen: 1 }],
  ],
  [
    "start without recognition outside the container fails",
    initialCaptureState(),
    { type: "start", now: T0, inContainer: false, recognitionAvailable: false },
    { status: "error", active: false, gen: 1, startedAt: T0, lastFinalAt: T0 },
    fatalEffects(BROWSER_UNAVAILABLE_MESSAGE),
  ],
  [
    "start inside the container uses its recogniser even without browser recognition",
    initialCaptureState(),
    { type: "start", now: T0, inContainer: true, recognitionAvailable: false },
    { status: "listening", active: true, inContainer: true, native: true, gen: 1, startedAt: T0, lastFinalAt: T0 },
    [{ type: "silenceCheck", on: true }, { type: "state", status: "listening" }, { type: "recognizeInContainer", gen: 1 }],
  ],
  ["start while active does nothing", listening, { type: "start", now: T0 + 5, inContainer: false, recognitionAvailable: true }, {}, []],
  [
    "a second start keeps the first start time",
    { ...listening, status: "idle", active: false, gen: 2, frozenElapsed: 4_000 },
    { type: "start", now: T0 + 9_000, inContainer: false, recognitionAvailable: true },
    { status: "listening", active: true, startedAt: T0, frozenElapsed: -1, gen: 3, lastFinalAt: T0 + 9_000 },
    [{ type: "silenceCheck", on: true }, { type: "state", status: "listening" }, { type: "listen", gen: 3 }],
  ],
  [
    "a final of the current generation becomes a segment with the speaker and time",
    { ...listening, speaker: "Them" },
    { type: "utteranceFinal", gen: 1, text: "  hello there ", now: T0 + 4_200 },
    { lastFinalAt: T0 + 4_200 },
    [{ type: "segment", segment: { speaker: "Them", text: "hello there", ts: 4_200 } }],
  ],
  ["a blank final gives nothing", listening, { type: "utteranceFinal", gen: 1, text: "   ", now: T0 + 10 }, {}, []],
  ["a final of a stale generation is dropped", { ...listening, gen: 3 }, { type: "utteranceFinal", gen: 2, text: "late", now: T0 + 10 }, {}, []],
  [
    "a final after the hint clears it and listens again",
    { ...listening, status: "no-audio", hintShown: true },
    { type: "utteranceFinal", gen: 1, text: "back", now: T0 + 30_000 },
    { status: "listening", hintShown: false, lastFinalAt: T0 + 30_000 },
    [{ type: "state", status: "listening" }, { type: "segment", segment: { speaker: "Me", text: "back", ts: 30_000 } }],
  ],
  [
    "pause lets the utterance in progress finish",
    listening,
    { type: "pause" },
    { status: "paused", active: false, gen: 2, closingGen: 1 },
    [...stopEffects(1), { type: "state", status: "paused" }],
  ],
  [
    "the final of the utterance finishing after a pause is still taken",
    { ...listening, status: "paused", active: false, gen: 2, closingGen: 1 },
    { type: "utteranceFinal", gen: 1, text: "last words", now: T0 + 2_000 },
    { lastFinalAt: T0 + 2_000 },
    [{ type: "segment", segment: { speaker: "Me", text: "last words", ts: 2_000 } }],
  ],
  [
    "the finishing recogniser's end closes the grace without a restart",
    { ...listening, status: "paused", active: false, gen: 2, closingGen: 1 },
    { type: "recognizerEnd", gen: 1 },
    { closingGen: null },
    [],
  ],
  [
    "the grace period ends by aborting the finishing recogniser",
    { ...listening, status: "idle", active: false, gen: 2, closingGen: 1 },
    { type: "graceOver", gen: 1 },
    { closingGen: null },
    [{ type: "abortRecognizer" }],
  ],
  ["a grace timer of an earlier finish does nothing", { ...listening, closingGen: null }, { type: "graceOver", gen: 1 }, {}, []],
  ["pause while paused does nothing", { ...listening, status: "paused", active: false }, { type: "pause" }, {}, []],
  [
    "resume while a recogniser still finishes aborts it and listens anew",
    { ...listening, status: "paused", active: false, gen: 2, closingGen: 1, hintShown: true },
    { type: "resume", now: T0 + 5_000 },
    { status: "listening", active: true, gen: 3, closingGen: null, hintShown: false, lastFinalAt: T0 + 5_000 },
    [{ type: "abortRecognizer" }, { type: "silenceCheck", on: true }, { type: "state", status: "listening" }, { type: "listen", gen: 3 }],
  ],
  [
    "resume after a failure is a fresh attempt",
    { ...listening, status: "error", active: false, gen: 2 },
    { type: "resume", now: T0 + 5_000 },
    { status: "listening", active: true, gen: 3, lastFinalAt: T0 + 5_000 },
    [{ type: "silenceCheck", on: true }, { type: "state", status: "listening" }, { type: "listen", gen: 3 }],
  ],
  ["resume after a stop does nothing", { ...listening, status: "idle", active: false, gen: 2 }, { type: "resume", now: T0 + 1 }, {}, []],
  [
    "stop freezes the clock and finishes the utterance",
    listening,
    { type: "stop", now: T0 + 90_000 },
    { status: "idle", active: false, gen: 2, frozenElapsed: 90_000, closingGen: 1 },
    [...stopEffects(1), { type: "state", status: "idle" }],
  ],
  [
    "stop of a paused capture freezes the clock; the utterance finishing keeps its grace",
    { ...listening, status: "paused", active: false, gen: 2, closingGen: 1 },
    { type: "stop", now: T0 + 60_000 },
    { status: "idle", gen: 3, frozenElapsed: 60_000, closingGen: 1 },
    [{ type: "state", status: "idle" }],
  ],
  [
    "a second stop keeps the frozen value",
    { ...listening, status: "idle", active: false, gen: 2, frozenElapsed: 90_000 },
    { type: "stop", now: T0 + 200_000 },
    {},
    [],
  ],
  ["stop before any start freezes at 0", initialCaptureState(), { type: "stop", now: T0 }, { frozenElapsed: 0 }, []],
  [
    "an end without error restarts after the restart delay",
    listening,
    { type: "recognizerEnd", gen: 1 },
    {},
    [{ type: "schedule", gen: 1, action: "restart", delayMs: RESTART_DELAY_MS }],
  ],
  [
    "an end after an error restarts nothing (the reconnect does)",
    { ...listening, status: "reconnecting", cycleError: true },
    { type: "recognizerEnd", gen: 1 },
    {},
    [],
  ],
  ["an end of a stale generation is dropped", { ...listening, gen: 4 }, { type: "recognizerEnd", gen: 3 }, {}, []],
  [
    "a network error reconnects in the same generation",
    listening,
    { type: "recognizerError", gen: 1, code: "network" },
    { status: "reconnecting", cycleError: true, gen: 1 },
    [{ type: "state", status: "reconnecting" }, { type: "schedule", gen: 1, action: "reconnect", delayMs: RECONNECT_DELAY_MS }],
  ],
  [
    "the reconnect timer listens again",
    { ...listening, status: "reconnecting", cycleError: true },
    { type: "timerDue", gen: 1, action: "reconnect" },
    { status: "listening", cycleError: false },
    [{ type: "state", status: "listening" }, { type: "listen", gen: 1 }],
  ],
  [
    "the restart timer starts the next utterance without a change of state",
    { ...listening, status: "no-audio" },
    { type: "timerDue", gen: 1, action: "restart" },
    {},
    [{ type: "listen", gen: 1 }],
  ],
  ["a timer of a stale generation does nothing", { ...listening, gen: 2 }, { type: "timerDue", gen: 1, action: "restart" }, {}, []],
  ...(["not-allowed", "service-not-allowed", "Permission-Denied"] as const).map(
    (code): Row => [`"${code}" fails with the permission text`, listening, { type: "recognizerError", gen: 1, code }, { status: "error", gen: 2, active: false, cycleError: true }, fatalEffects(MIC_DENIED_MESSAGE)],
  ),
  [
    "unsupported outside the container fails",
    listening,
    { type: "recognizerError", gen: 1, code: "unsupported" },
    { status: "error", active: false, gen: 2, cycleError: true },
    fatalEffects(BROWSER_UNAVAILABLE_MESSAGE),
  ],
  [
    "unavailable inside the container switches to its recogniser",
    { ...listening, inContainer: true },
    { type: "recognizerError", gen: 1, code: "service-unavailable" },
    { status: "reconnecting", native: true, cycleError: true },
    [{ type: "state", status: "reconnecting" }, { type: "schedule", gen: 1, action: "reconnect", delayMs: RECONNECT_DELAY_MS }],
  ],
  [
    "a listener that did not start and reported nothing reconnects",
    listening,
    { type: "listenerStartFailed", gen: 1 },
    { status: "reconnecting" },
    [{ type: "state", status: "reconnecting" }, { type: "schedule", gen: 1, action: "reconnect", delayMs: RECONNECT_DELAY_MS }],
  ],
  ["a listener that did not start after reporting an error leaves it to that error", { ...listening, cycleError: true }, { type: "listenerStartFailed", gen: 1 }, {}, []],
  ["a partial of the current generation is passed on", listening, { type: "partial", gen: 1, text: "hel" }, {}, [{ type: "partial", text: "hel" }]],
  ["a partial while paused is dropped", { ...listening, status: "paused", active: false, gen: 2, closingGen: 1 }, { type: "partial", gen: 1, text: "x" }, {}, []],
  [
    "the container's text becomes a segment and the loop goes on",
    { ...listening, native: true },
    { type: "containerResult", gen: 1, result: { text: "from the phone" }, now: T0 + 700 },
    { lastFinalAt: T0 + 700 },
    [{ type: "segment", segment: { speaker: "Me", text: "from the phone", ts: 700 } }, { type: "schedule", gen: 1, action: "restart", delayMs: RESTART_DELAY_MS }],
  ],
  [
    "an empty container result only loops",
    { ...listening, native: true },
    { type: "containerResult", gen: 1, result: {}, now: T0 + 700 },
    {},
    [{ type: "schedule", gen: 1, action: "restart", delayMs: RESTART_DELAY_MS }],
  ],
  ["the container refusing fails", { ...listening, native: true }, { type: "containerResult", gen: 1, result: { denied: true }, now: T0 }, { status: "error", active: false, gen: 2 }, fatalEffects(MIC_DENIED_MESSAGE)],
  ["the container unable fails", { ...listening, native: true }, { type: "containerResult", gen: 1, result: { unavailable: true }, now: T0 }, { status: "error", active: false, gen: 2 }, fatalEffects(DEVICE_UNAVAILABLE_MESSAGE)],
  ["a container result after a pause is dropped", { ...listening, native: true, active: false, status: "paused", gen: 2 }, { type: "containerResult", gen: 1, result: { text: "x" }, now: T0 }, {}, []],
  ["silence under the hint does nothing", listening, { type: "silenceTick", now: T0 + SILENCE_HINT_MS - 1 }, {}, []],
  [
    "silence of 20 s shows the hint once",
    listening,
    { type: "silenceTick", now: T0 + SILENCE_HINT_MS },
    { status: "no-audio", hintShown: true },
    [{ type: "state", status: "no-audio" }],
  ],
  ["the hint is not shown twice", { ...listening, status: "listening", hintShown: true }, { type: "silenceTick", now: T0 + SILENCE_HINT_MS + 5_000 }, {}, []],
  [
    "a hint that falls into a reconnection is spent without being shown",
    { ...listening, status: "reconnecting" },
    { type: "silenceTick", now: T0 + SILENCE_HINT_MS },
    { status: "reconnecting", hintShown: true },
    [],
  ],
  [
    "fifteen minutes of silence stop the capture",
    { ...listening, status: "no-audio", hintShown: true },
    { type: "silenceTick", now: T0 + SILENCE_STOP_MS },
    { status: "idle", active: false, gen: 2, frozenElapsed: SILENCE_STOP_MS, closingGen: 1 },
    [...stopEffects(1), { type: "state", status: "idle" }, { type: "stoppedForSilence" }],
  ],
  [
    "fifteen minutes of silence from a reconnection pass through no-audio",
    { ...listening, status: "reconnecting", hintShown: true },
    { type: "silenceTick", now: T0 + SILENCE_STOP_MS },
    { status: "idle", active: false, gen: 2, frozenElapsed: SILENCE_STOP_MS, closingGen: 1 },
    [{ type: "state", status: "no-audio" }, ...stopEffects(1), { type: "state", status: "idle" }, { type: "stoppedForSilence" }],
  ],
  ["a blank speaker label is ignored", listening, { type: "setSpeaker", label: "  " }, {}, []],
  ["a speaker label is stored trimmed", listening, { type: "setSpeaker", label: " Them " }, { speaker: "Them" }, []],
];

describe("capture machine", () => {
  it.each(rows)("%s", (_name, from, event, to, effects) => {
    const result = step(from, event);
    expect(result.effects).toEqual(effects);
    expect(result.state).toEqual({ ...from, ...to });
  });

  it("elapsed time runs through pauses, freezes at a stop and is 0 before the first start", () => {
    expect(elapsedOf(initialCaptureState(), T0)).toBe(0);
    const paused = step(listening, { type: "pause" }).state;
    expect(elapsedOf(paused, T0 + 61_000)).toBe(61_000);
    const stopped = step(paused, { type: "stop", now: T0 + 75 * 60_000 + 3_000 }).state;
    expect(elapsedOf(stopped, T0 + 99 * 60_000)).toBe(75 * 60_000 + 3_000);
  });
});
