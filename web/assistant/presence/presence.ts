/**
 * The Presence sidebar's state and actions: one stand-alone question at a time from the ask
 * box, a suggestion or dictation, its answer tail, the citations it adds to "In context", and an
 * optional spoken reply.
 *
 * Each question gets a generation; a newer question supersedes the older one, whose late
 * events are ignored (it may still be streaming). Each voice start gets one too, so a
 * container result or a dictation end that belongs to an earlier press changes nothing, and a
 * press while a container recognition is still pending is ignored.
 */
import { batch, signal } from "@preact/signals";
import type { ChatRequest } from "../chatTypes";
import { presenceApology, readyAnnouncement, type PresenceChatHandlers } from "../chatStream";
import type { ModelEntry } from "../models";
import type { ContainerResult } from "../voice/container";
import type { OrbMode } from "../voice/orbMath";
import type { SpeakOptions } from "../voice/speech";
import type { ContextVia } from "./contextItems";

export type PresenceState = OrbMode;

/** The status line under the orb; its dot's colour is in the stylesheet. */
export const PresenceStatus: Record<PresenceState, string> = {
  idle: "Ready · grounded in your vault",
  listening: "Listening…",
  thinking: "Searching the vault…",
  speaking: "Answering",
};

export const PresenceSuggestions = ["What changed recently?", "What's due today?", "Summarize open risks"];

export const AnswerTailLength = 260;
export const searchingText = "Searching your vault…";
export const recognitionUnavailableNotice = "Voice recognition isn't available here — type your question instead.";

/**
 * What the sidebar's live region is to say: nothing while a question runs or is spoken, then
 * "Answer ready." for a finished answer, or the apology itself when the vault could not be reached.
 */
export function presenceAnnouncement(state: PresenceState, answer: string): string {
  if (state !== "idle" || answer === "") return "";
  return answer === presenceApology ? presenceApology : readyAnnouncement;
}

/** What the answer area shows of an answer: its last 260 characters. */
export function answerTail(answer: string): string {
  return answer.length > AnswerTailLength ? answer.slice(answer.length - AnswerTailLength) : answer;
}

/** The source path of a citation entry: the first non-empty of path, source, file, doc. */
export function citationPath(entry: unknown): string {
  if (typeof entry !== "object" || entry === null) return "";
  const record = entry as Record<string, unknown>;
  for (const key of ["path", "source", "file", "doc"]) {
    const value = record[key];
    if (typeof value === "string" && value !== "") return value;
  }
  return "";
}

function citationTitle(entry: unknown): string | undefined {
  const title = (entry as { title?: unknown } | null)?.title;
  return typeof title === "string" && title !== "" ? title : undefined;
}

/** The question's body: empty model and project are left out. */
export function presenceRequest(prompt: string, llmId: string, projectId: string): ChatRequest {
  const req: ChatRequest = { prompt };
  if (llmId) req.llm_id = llmId;
  if (projectId) req.project_id = projectId;
  return req;
}

export interface PresenceDeps {
  stream: (req: ChatRequest, handlers: PresenceChatHandlers) => Promise<string>;
  fetchModels: () => Promise<ModelEntry[]>;
  selectedModelId: () => string;
  focusedProjectId: () => string;
  addContextItem: (path: string, via: ContextVia, title?: string) => void;
  openDocument: (path: string) => void;
  isMobileContainer: () => boolean;
  recognizeInContainer: () => Promise<ContainerResult>;
  dictationAvailable: () => boolean;
  startDictation: (onText: (text: string) => void, onEnd?: (error: string) => void) => boolean;
  stopDictation: () => string;
  speechOutputAvailable: () => boolean;
  speak: (text: string, options: SpeakOptions) => void;
  stopSpeaking: () => void;
  startEnvelope: () => void;
  bumpEnvelope: () => void;
  stopEnvelope: () => void;
}

export function createPresence(deps: PresenceDeps) {
  const state = signal<PresenceState>("idle");
  const answer = signal("");
  const askText = signal("");
  const voiceReplies = signal(false);
  const models = signal<ModelEntry[]>([]);
  const notice = signal<string | null>(null);

  let questionGen = 0;
  let voiceGen = 0;
  let containerPending = false;
  let disposed = false;

  function speakReply(text: string, question: number): void {
    state.value = "speaking";
    deps.startEnvelope();
    deps.speak(text, {
      onBoundary: () => {
        if (question === questionGen) deps.bumpEnvelope();
      },
      onEnd: () => {
        // The speech of a superseded question (cancelled by a newer one) ends nothing.
        if (question !== questionGen) return;
        deps.stopEnvelope();
        if (state.value === "speaking") state.value = "idle";
      },
    });
  }

  async function ask(given?: string): Promise<void> {
    const prompt = (given ?? askText.value).trim();
    if (prompt === "" || disposed) return;
    const question = ++questionGen;
    const current = () => question === questionGen && !disposed;
    batch(() => {
      askText.value = "";
      answer.value = "";
      notice.value = null;
      state.value = "thinking";
    });
    let full = "";
    const text = await deps.stream(presenceRequest(prompt, deps.selectedModelId(), deps.focusedProjectId()), {
      onToolCall: (_tool, summary) => {
        if (!current() || full !== "") return;
        answer.value = typeof summary === "string" && summary !== "" ? summary : searchingText;
      },
      onCitations: (list) => {
        if (!current()) return;
        list.forEach((entry, i) => {
          const path = citationPath(entry);
          if (path === "") return;
          deps.addContextItem(path, "qUELVo", citationTitle(entry));
          if (i === 0) deps.openDocument(path);
        });
      },
      onDelta: (piece) => {
        if (!current()) return;
        if (full === "" && state.value === "thinking") state.value = "speaking";
        full += piece;
        answer.value = answerTail(full);
      },
    });
    if (!current()) return;
    const reply = full !== "" ? full : text;
    if (voiceReplies.value && deps.speechOutputAvailable() && reply.trim() !== "") speakReply(reply, question);
    else state.value = "idle";
  }

  async function listenInContainer(press: number): Promise<void> {
    containerPending = true;
    state.value = "listening";
    let result: ContainerResult = {};
    try {
      result = await deps.recognizeInContainer();
    } finally {
      containerPending = false;
    }
    if (press !== voiceGen || disposed) return;
    state.value = "idle";
    if ("text" in result && result.text.trim() !== "") void ask(result.text);
  }

  /** The orb and the microphone button. */
  function voiceAction(): void {
    if (disposed || containerPending) return;
    if (state.value === "listening") {
      voiceGen++;
      const text = deps.stopDictation();
      state.value = "idle";
      if (text !== "") void ask(text);
      return;
    }
    const press = ++voiceGen;
    notice.value = null;
    if (deps.isMobileContainer()) {
      void listenInContainer(press);
      return;
    }
    if (!deps.dictationAvailable()) {
      notice.value = recognitionUnavailableNotice;
      return;
    }
    askText.value = "";
    const started = deps.startDictation(
      (text) => {
        if (press === voiceGen) askText.value = text;
      },
      () => {
        if (press === voiceGen && state.value === "listening") state.value = "idle";
      },
    );
    if (started) state.value = "listening";
  }

  function setVoiceReplies(on: boolean): void {
    voiceReplies.value = on;
    if (!on) {
      deps.stopSpeaking();
      deps.stopEnvelope();
      if (state.value === "speaking") state.value = "idle";
    }
  }

  async function loadModels(): Promise<void> {
    try {
      models.value = await deps.fetchModels();
    } catch {
      models.value = [];
    }
  }

  /** The sidebar goes: dictation, speech and the envelope stop, and nothing late changes it. */
  function dispose(): void {
    disposed = true;
    questionGen++;
    voiceGen++;
    deps.stopDictation();
    deps.stopSpeaking();
    deps.stopEnvelope();
  }

  return { state, answer, askText, voiceReplies, models, notice, ask, voiceAction, setVoiceReplies, loadModels, dispose };
}

export type Presence = ReturnType<typeof createPresence>;

