/**
 * The live capture screen's model: the start sequence (create or resume the meeting, open the
 * audio, start recognition), the capture controls, the notes with their autosave, and the
 * stop and enhancement. One per screen; `release()` when the screen goes away.
 *
 * - A start sequence that a newer one or the screen's end has overtaken stops at its next step
 *   and releases what it acquired. "Try again" reuses the meeting already created.
 * - Transcript segments go through a per-capture queue that retries until delivered; it is
 *   flushed before the stop and the enhancement.
 * - Notes: one save in flight, the latest text wins, a failed save is retried and shown; the
 *   notes of a resumed meeting that could not be read are never written until they are read.
 * - A resumed meeting shows the transcript lines the service holds and those an earlier page
 *   kept and has not delivered yet, each once, before what is heard now.
 * - A meeting this screen created but never captured (the microphone failed and the person left)
 *   is stopped on the way out, so it does not stay listed as live.
 */
import { batch, computed, signal } from "@preact/signals";
import { OfflineQueuedError } from "../../core/api";
import { EndpointTable } from "../../core/endpoints";
import { readKept } from "../../core/keptWrites";
import { latestOnly } from "../../core/latest";
import { newMutationId } from "../../core/mutationId";
import { onWriteDelivered } from "../../core/outboxReplay";
import { createAutosave } from "../../workspace/kit";
import { createDurableText, type DurableText } from "../../workspace/kit/durableText";
import { followQueuedWrites } from "../../workspace/kit/followQueued";
import { AudioMixer, DesktopCaptureError } from "../capture/audioMixer";
import type { CaptureStatus } from "../capture/captureMachine";
import { createSegmentQueue, keptSegments, type SegmentQueue } from "../capture/segmentQueue";
import { startSourceOf, type CaptureArgs } from "../captureArgs";
import type { MeetingApi } from "../meetingApi";
import type { EnhanceResult, TranscriptSegment } from "../meetingRecords";
import {
  CREATE_FAILED_TEXT,
  ENHANCE_FAILED_TEXT,
  ENHANCE_QUEUED_TEXT,
  MIC_BLOCKED_TEXT,
  START_FAILED_TEXT,
  durationMinutes,
  type LiveStatus,
} from "./liveFormat";
import { createTranscriptStore } from "./transcriptStore";

export type LivePhase = "requesting" | "denied" | "live" | "processing";
export type NotesLoad = "ready" | "loading" | "failed";

export const NOTES_DELAY_MS = 1_200;
export const NOTES_RETRY_MS = 3_000;
export const REFRESH_MS = 200;

export type LiveApi = Pick<MeetingApi, "createMeeting" | "getMeeting" | "postTranscript" | "saveMeetingNotes" | "stopMeeting" | "enhanceMeeting">;

/** What the model needs of a mixer; `AudioMixer` by default. */
export type LiveMixer = Pick<AudioMixer, "acquire" | "startSTT" | "setSpeaker" | "pause" | "resume" | "settled" | "teardown" | "level" | "elapsedMs">;

export interface LiveSessionDeps {
  api: LiveApi;
  makeMixer?: () => LiveMixer;
  onDone: (meetingId: string, result: EnhanceResult) => void;
  onLeave: () => void;
}

export type LiveSession = ReturnType<typeof createLiveSession>;

export function createLiveSession(args: CaptureArgs, deps: LiveSessionDeps) {
  const { api } = deps;
  const makeMixer = deps.makeMixer ?? (() => new AudioMixer());
  const phase = signal<LivePhase>("requesting");
  const status = signal<LiveStatus>("starting");
  const paused = signal(false);
  const speaker = signal("Me");
  const elapsed = signal(0);
  const level = signal(0);
  const sources = signal({ mic: false, system: false });
  const errorText = signal<string | null>(null);
  const failureText = signal<string | null>(null);
  const briefShown = signal(false);
  const notes = signal("");
  const notesLoad = signal<NotesLoad>(args.resumeId ? "loading" : "ready");
  /** The capture has ended (stopped for the enhancement): nothing records any more. */
  const captureEnded = signal(false);
  const transcript = createTranscriptStore();
  const unsent = signal(0);
  const refused = signal(0);

  let meetingId = args.resumeId ?? "";
  let mixer: LiveMixer | null = null;
  let queue: SegmentQueue | null = null;
  let stopQueueWatch: (() => void) | null = null;
  let refreshTimer: ReturnType<typeof setInterval> | undefined;
  let notesRetry: ReturnType<typeof setTimeout> | undefined;
  let released = false;
  /** Audio was captured for the meeting at some point (a resumed meeting was captured before). */
  let captured = Boolean(args.resumeId);
  let stopMinutes: number | null = null;
  const starts = latestOnly();
  const notesReads = latestOnly();

  let lastSaved = "";
  /** The durable write path of the meeting's notes, once the meeting has an id. */
  let durable: DurableText | null = null;
  let unfollowNotes: () => void = () => undefined;
  const durableFor = (id: string): DurableText => {
    if (!durable) {
      durable = createDurableText({ endpoint: EndpointTable.meetingNotes(id), put: (text) => api.saveMeetingNotes(id, text) });
      unfollowNotes = followQueuedWrites(durable, autosave);
    }
    return durable;
  };
  const autosave = createAutosave({
    delayMs: NOTES_DELAY_MS,
    keep: (text) => {
      if (meetingId) durableFor(meetingId).changed(text);
    },
    write: async (text) => {
      if (text === lastSaved) return;
      const outcome = await durableFor(meetingId).write(text);
      lastSaved = text;
      return outcome === "queued" ? "queued" : undefined;
    },
    canWrite: () => meetingId !== "" && notesLoad.peek() === "ready",
    onError: () => {
      if (released) return;
      if (notesRetry !== undefined) clearTimeout(notesRetry);
      notesRetry = setTimeout(() => {
        notesRetry = undefined;
        if (!released) void autosave.flush();
      }, NOTES_RETRY_MS);
    },
  });

  const recording = computed(
    () => phase.value === "live" && !paused.value && !captureEnded.value && (status.value === "listening" || status.value === "no-audio" || status.value === "reconnecting" || status.value === "starting"),
  );

  const setRefresh = (on: boolean) => {
    if (refreshTimer !== undefined) clearInterval(refreshTimer);
    refreshTimer = undefined;
    if (!on) return;
    refreshTimer = setInterval(() => {
      if (phase.peek() !== "live") return setRefresh(false);
      batch(() => {
        if (mixer) elapsed.value = mixer.elapsedMs;
        level.value = mixer && !paused.peek() ? mixer.level() : 0;
      });
    }, REFRESH_MS);
  };

  const segmentQueue = (id: string): SegmentQueue => {
    if (queue) return queue;
    const made = createSegmentQueue({
      post: (segment, mutationId) => api.postTranscript(id, [segment], mutationId),
      keepKey: EndpointTable.meetingTranscript(id),
    });
    queue = made;
    const off1 = made.unsent.subscribe((n) => (unsent.value = n));
    const off2 = made.refused.subscribe((n) => (refused.value = n));
    stopQueueWatch = () => {
      off1();
      off2();
    };
    return made;
  };

  /** Transcript lines kept locally and not confirmed yet, by mutation id. */
  const keptLines = (id: string, into = new Map<string, TranscriptSegment>()) => {
    for (const kept of keptSegments(readKept(EndpointTable.meetingTranscript(id))?.text ?? null)) into.set(kept.mutationId, kept.segment);
    return into;
  };

  const loadNotes = async (id: string): Promise<void> => {
    const current = notesReads.begin();
    notesLoad.value = "loading";
    // Read before and after the service's reply: a kept line delivered meanwhile is in one of them.
    const kept = keptLines(id);
    let service: readonly TranscriptSegment[] = [];
    try {
      const detail = await api.getMeeting(id);
      if (!current() || released) return;
      service = detail.transcript ?? [];
      transcript.showEarlier(service, [...keptLines(id, kept).values()]);
      const saved = detail.raw_notes ?? "";
      // The field stays read-only until here, so nothing typed is overwritten.
      lastSaved = saved;
      const opened = durableFor(id).opened(saved);
      batch(() => {
        notes.value = opened.text;
        notesLoad.value = "ready";
      });
      if (opened.verdict === "resend") {
        autosave.change(opened.text);
        void autosave.flush();
      }
    } catch {
      if (!current() || released) return;
      notesLoad.value = "failed";
      transcript.showEarlier(service, [...keptLines(id, kept).values()]);
    }
  };

  const dropMixer = (which: LiveMixer | null) => {
    if (!which) return;
    try {
      which.teardown();
    } catch {
      /* released already */
    }
    if (mixer === which) mixer = null;
  };

  const start = async (): Promise<void> => {
    if (released) return;
    const current = starts.begin();
    dropMixer(mixer);
    batch(() => {
      phase.value = "requesting";
      failureText.value = null;
      errorText.value = null;
      status.value = "starting";
      paused.value = false;
      captureEnded.value = false;
    });
    if (meetingId === "") {
      try {
        const created = await api.createMeeting({
          title: args.title,
          template: args.template,
          ...(args.attendees ? { attendees: args.attendees } : {}),
          ...(args.project_id ? { project_id: args.project_id } : {}),
          source: startSourceOf(args.source),
        });
        if (!created.id) throw new Error("no meeting id");
        // Kept even when this sequence is overtaken: a retry reuses the meeting.
        meetingId = created.id;
      } catch {
        if (!current()) return;
        failureText.value = CREATE_FAILED_TEXT;
        phase.value = "denied";
        return;
      }
      if (!current()) return;
    } else if (args.resumeId && notesLoad.peek() !== "ready") {
      await loadNotes(meetingId);
      if (!current()) return;
    }
    const id = meetingId;
    const own = makeMixer();
    mixer = own;
    try {
      const got = await own.acquire(args.source);
      if (!current()) return dropMixer(own);
      sources.value = { mic: got.mic, system: got.system };
      const segments = segmentQueue(id);
      await own.startSTT(
        id,
        {
          onPartial: (text) => transcript.setPartial(text),
          onFinal: (segment) => transcript.addFinal(segment),
          onState: (s: CaptureStatus) => {
            status.value = s;
            if (s === "paused") transcript.clearInterim();
          },
          onError: (message) => (errorText.value = message),
        },
        speaker.peek(),
        { sendSegment: (segment) => segments.add(segment) },
      );
      if (!current()) return dropMixer(own);
      captured = true;
      phase.value = "live";
      setRefresh(true);
    } catch (error) {
      dropMixer(own);
      if (!current()) return;
      failureText.value =
        error instanceof DesktopCaptureError && error.fault === "mic-denied"
          ? MIC_BLOCKED_TEXT
          : error instanceof Error && error.message
            ? error.message
            : START_FAILED_TEXT;
      phase.value = "denied";
    }
  };

  const editNotes = (text: string) => {
    notes.value = text;
    autosave.change(text);
  };

  const flushNotes = () => {
    if (notesRetry !== undefined) clearTimeout(notesRetry);
    notesRetry = undefined;
    return autosave.flush();
  };

  const setSpeaker = (label: "Me" | "Them") => {
    speaker.value = label;
    mixer?.setSpeaker(label);
  };

  const togglePause = () => {
    if (phase.peek() !== "live" || !mixer || captureEnded.peek()) return;
    const next = !paused.peek();
    paused.value = next;
    if (next) mixer.pause();
    else mixer.resume();
  };

  const stopAndEnhance = async (): Promise<void> => {
    if (phase.peek() === "processing" || phase.peek() !== "live") return;
    phase.value = "processing";
    errorText.value = null;
    const id = meetingId;
    await flushNotes();
    const own = mixer;
    if (stopMinutes === null) stopMinutes = durationMinutes(own ? own.elapsedMs : elapsed.peek());
    if (own) {
      elapsed.value = own.elapsedMs;
      try {
        own.pause();
        // The utterance in progress may still deliver its final text.
        await own.settled();
      } catch {
        /* nothing was listening */
      }
    }
    await queue?.flush();
    await api.stopMeeting(id, stopMinutes).catch(() => undefined);
    if (own) {
      elapsed.value = own.elapsedMs;
      dropMixer(own);
    }
    captureEnded.value = true;
    level.value = 0;
    await requestEnhancement(id);
  };

  /**
   * Asks for the enhancement with the session's one mutation id. Queued offline, it stays
   * "processing" and says so (pressing again cannot ask twice); once the outbox delivered it,
   * asking again with the same id and body gets the service's first reply.
   */
  const requestEnhancement = async (id: string): Promise<void> => {
    try {
      const result = await api.enhanceMeeting(id, args.template, enhanceMutationId);
      stopEnhanceWatch();
      deps.onDone(id, result);
    } catch (error) {
      if (released) return;
      if (error instanceof OfflineQueuedError) {
        errorText.value = ENHANCE_QUEUED_TEXT;
        watchEnhancement(id);
        return;
      }
      stopEnhanceWatch();
      batch(() => {
        errorText.value = ENHANCE_FAILED_TEXT;
        phase.value = "live";
      });
    }
  };

  const enhanceMutationId = newMutationId();
  let stopEnhanceWatch: () => void = () => undefined;
  const watchEnhancement = (id: string) => {
    stopEnhanceWatch();
    stopEnhanceWatch = onWriteDelivered((write) => {
      if (write.mutationId !== enhanceMutationId || released) return;
      stopEnhanceWatch();
      void requestEnhancement(id);
    });
  };

  /** Synchronous, for page hide: sends the notes not yet written. */
  const leavePage = () => {
    autosave.keepNow();
    if (durable && meetingId && autosave.pending()) durable.leave(autosave.latestText());
    queue?.leavePage();
  };
  if (typeof window !== "undefined") window.addEventListener("pagehide", leavePage);

  /**
   * Lets go of everything the screen holds; a captured meeting stays live on the service (it can
   * be resumed), one that never captured anything is stopped.
   */
  const release = () => {
    if (released) return;
    if (typeof window !== "undefined") window.removeEventListener("pagehide", leavePage);
    stopEnhanceWatch();
    unfollowNotes();
    if (!captured && meetingId !== "") void api.stopMeeting(meetingId, 0).catch(() => undefined);
    starts.drop();
    notesReads.drop();
    void flushNotes().finally(() => void autosave.dispose());
    released = true;
    setRefresh(false);
    dropMixer(mixer);
    transcript.dispose();
    // Segments still on their way keep trying in the background.
    void queue?.flush();
    stopQueueWatch?.();
  };

  const leave = () => {
    release();
    deps.onLeave();
  };

  return {
    args,
    phase,
    status,
    paused,
    speaker,
    elapsed,
    level,
    sources,
    errorText,
    failureText,
    briefShown,
    notes,
    notesLoad,
    notesSave: autosave.state,
    captureEnded,
    recording,
    transcript,
    unsent,
    refused,
    meetingId: () => meetingId,
    start,
    retryNotes: () => (meetingId ? loadNotes(meetingId) : Promise.resolve()),
    editNotes,
    setSpeaker,
    togglePause,
    stopAndEnhance,
    leave,
    release,
  };
}
