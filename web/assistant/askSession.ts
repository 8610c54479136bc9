import { batch, computed, signal, type Signal } from "@preact/signals";
import { apiGetJson } from "../core/api";
import { EndpointTable } from "../core/endpoints";
import { latestOnly } from "../core/latest";
import { valueOr } from "../core/loaded";
import { ensureProjects, projectKey, projectList, projectName } from "../shell/projectFocus";
import { readyAnnouncement, streamAskChat, type AskChatHandlers } from "./chatStream";
import type { Citation } from "./chatTypes";
import { dedupeCitations, followUpsFor } from "./citations";
import {
  conversationModel,
  detailFromReply,
  historyFromReply,
  rememberConversationModel,
  type ChatHistoryEntry,
} from "./history";
import { answerTurn, newTurnId, resetForRetry, turnsFromDetail, userTurn, withToolCall, withToolResult, type AskTurn } from "./askTurns";
import { createFrameBatcher, nextFrame, type FrameBatcher } from "./frameBatcher";
import { currentModel, fetchModels, modelToSelect, selectModel, selectedModelId, type ModelEntry } from "./models";
import { documentCanvasOpen, openDocument } from "./openDocument";
import { addPendingApproval, runsSilently } from "./toolRisk";
import { stopSpeaking } from "./voice/speech";

export type { AskTurn } from "./askTurns";

export interface ProjectOption {
  id: string;
  name: string;
}

export interface AskSessionDeps {
  stream: typeof streamAskChat;
  getJson: (path: string) => Promise<unknown>;
  /** Runs the callback before the next paint; deltas are applied at most once per frame. */
  schedule: (callback: () => void) => void;
  now: () => number;
  stopSpeaking: () => void;
  openDocument: typeof openDocument;
  /** The shell's document canvas, where every source this view opens is shown. */
  documentPane: Signal<boolean>;
}

export const interruptedAnnouncement = "The reply was interrupted. You can retry.";
export { readyAnnouncement };
export const loadFailedNotice = "Couldn't load that conversation.";

const defaultDeps: AskSessionDeps = {
  stream: streamAskChat,
  getJson: apiGetJson,
  schedule: nextFrame,
  now: () => Date.now(),
  stopSpeaking,
  openDocument,
  documentPane: documentCanvasOpen,
};

/** The shell's project list as the choices of the scope menu; projects without a key cannot be chosen. */
const projectOptions = computed<ProjectOption[]>(() =>
  projectList.value.map((p) => ({ id: projectKey(p), name: projectName(p) })).filter((p) => p.id !== ""),
);

interface RunningAsk {
  turnId: string;
  stopped: boolean;
  doneSeen: boolean;
  abort: AbortController;
  /** Answer text on its way to the transcript, applied once per frame. */
  text: FrameBatcher<string>;
  chatIdTaken: boolean;
}

type Handler = (...args: never[]) => void;

/** The same handlers, each doing nothing once `live()` is false. */
export function whileLive<H extends { [K in keyof H]: Handler | undefined }>(handlers: H, live: () => boolean): H {
  const guarded: Record<string, Handler | undefined> = {};
  for (const [name, handler] of Object.entries(handlers) as [string, Handler | undefined][]) {
    guarded[name] = handler && ((...args: never[]) => (live() ? handler(...args) : undefined));
  }
  return guarded as H;
}

export interface AskOptions {
  retry?: boolean;
}

/**
 * State and actions of one mounted Ask view. Everything here is dropped with the view;
 * the model choice, allow list and approvals live in their own stores.
 */
export function createAskSession(overrides: Partial<AskSessionDeps> = {}) {
  const deps: AskSessionDeps = { ...defaultDeps, ...overrides };

  const turns = signal<AskTurn[]>([]);
  const busy = signal(false);
  const retryPrompt = signal<string | null>(null);
  const announcement = signal("");
  /** Grows with every announcement, so a repeated text is still a new one for the live region. */
  const announcementCount = signal(0);
  const notice = signal<string | null>(null);
  const chatId = signal("");
  const models = signal<ModelEntry[]>([]);
  const projects = projectOptions;
  const projectId = signal("");
  const contextOpen = signal(false);
  const documentOpen = deps.documentPane;
  const history = signal<ChatHistoryEntry[]>([]);
  const historyLoading = signal(false);

  let running: RunningAsk | null = null;
  const conversationLoads = latestOnly();

  const updateTurn = (id: string, patch: (turn: AskTurn) => Partial<AskTurn>) => {
    turns.value = turns.value.map((t) => (t.id === id ? { ...t, ...patch(t) } : t));
  };

  const announce = (text: string) => {
    announcement.value = text;
    announcementCount.value += 1;
  };

  const openSource = (citation: Citation) => {
    documentOpen.value = true;
    deps.openDocument(citation.path, { page: citation.page, search: citation.excerpt });
  };

  async function start(): Promise<void> {
    const loadModels = fetchModels(deps.getJson).then((loaded) => {
      const list = valueOr(loaded, []);
      models.value = list;
      const pick = modelToSelect(list, selectedModelId.value);
      if (pick !== null) selectModel(pick);
    });
    await Promise.all([loadModels, ensureProjects(deps.getJson)]);
  }

  const model = () => currentModel(models.value, selectedModelId.value);

  async function ask(prompt: string, options: AskOptions = {}): Promise<string> {
    if (busy.value) return "";
    // A conversation still loading from history must not replace the question asked now.
    conversationLoads.drop();
    const now = deps.now();
    const chosen = model();
    const lastAssistant = [...turns.value].reverse().find((t) => t.role === "assistant");
    const retrying = options.retry === true && lastAssistant !== undefined;
    const turnId = retrying ? lastAssistant.id : newTurnId(now);
    const run: RunningAsk = {
      turnId,
      stopped: false,
      doneSeen: false,
      abort: new AbortController(),
      text: createFrameBatcher((pieces) => updateTurn(turnId, (t) => ({ text: t.text + pieces.join("") })), deps.schedule),
      chatIdTaken: false,
    };
    batch(() => {
      busy.value = true;
      retryPrompt.value = null;
      if (retrying) updateTurn(turnId, resetForRetry);
      else turns.value = [...turns.value, userTurn(newTurnId(now), prompt), answerTurn(turnId, chosen)];
    });
    running = run;

    let answerText = "";
    let failed = false;
    try {
      answerText = await deps.stream(
        { chat_id: chatId.value, prompt, llm_id: selectedModelId.value, project_id: projectId.value },
        {
          signal: run.abort.signal,
          shouldAbort: () => run.stopped,
          // A stopped answer takes no more events.
          ...whileLive(streamHandlers(run), () => !run.stopped),
        },
      );
    } catch {
      failed = true;
    }
    // A stopped answer has already been closed by `stop`; its late end touches nothing.
    if (run.stopped) return answerText;
    run.text.flush();
    running = null;
    // An answer cut off without its end marker is as incomplete as a failed one.
    if (!run.doneSeen) failed = true;
    batch(() => {
      busy.value = false;
      updateTurn(run.turnId, (t) => ({
        streaming: false,
        failed,
        followups: !failed && t.text !== "" ? followUpsFor(t.citations) : [],
      }));
      if (failed) {
        retryPrompt.value = prompt;
        announce(interruptedAnnouncement);
      } else if (answerText.trim() !== "") {
        announce(readyAnnouncement);
      }
    });
    return answerText;
  }

  /** What each stream event does to the running answer. */
  function streamHandlers(run: RunningAsk): Omit<AskChatHandlers, "signal" | "shouldAbort"> {
    return {
      onChatId: (id) => {
        if (!run.chatIdTaken) {
          run.chatIdTaken = true;
          chatId.value = id;
        }
        if (selectedModelId.value) rememberConversationModel(id, selectedModelId.value);
      },
      onToolCall: (step) => {
        if (!runsSilently(step.tool)) {
          addPendingApproval({
            id: step.id,
            tool: step.tool,
            summary: step.summary,
            detail: step.detail,
            chatId: chatId.value || undefined,
            createdAt: deps.now(),
          });
          contextOpen.value = true;
        }
        updateTurn(run.turnId, (t) => withToolCall(t, step));
      },
      onToolResult: (tool, count) => updateTurn(run.turnId, (t) => withToolResult(t, tool, count)),
      onDelta: (text) => run.text.push(text),
      onCitations: (list) => {
        const citations = dedupeCitations(list);
        updateTurn(run.turnId, () => ({ citations, grounded: citations.length > 0 }));
        if (citations.length > 0) openSource(citations[0]!);
      },
      onDone: () => {
        run.doneSeen = true;
      },
    };
  }

  /** Ends the running answer at once: it keeps what arrived and frees the view for a new question. */
  function stop(): void {
    const run = running;
    deps.stopSpeaking();
    if (!run) return;
    run.text.flush();
    run.text.dispose();
    run.stopped = true;
    run.abort.abort();
    running = null;
    batch(() => {
      busy.value = false;
      updateTurn(run.turnId, (t) => ({ streaming: false, followups: t.text !== "" ? followUpsFor(t.citations) : [] }));
    });
  }

  function retry(): Promise<string> {
    const prompt = retryPrompt.value;
    return prompt === null ? Promise.resolve("") : ask(prompt, { retry: true });
  }

  function newChat(): void {
    stop();
    conversationLoads.drop();
    batch(() => {
      chatId.value = "";
      turns.value = [];
      retryPrompt.value = null;
      documentOpen.value = false;
    });
  }

  async function loadHistory(): Promise<void> {
    historyLoading.value = true;
    try {
      history.value = historyFromReply(await deps.getJson(EndpointTable.chatSessions));
    } catch {
      history.value = [];
    } finally {
      historyLoading.value = false;
    }
  }

  async function openConversation(entry: ChatHistoryEntry): Promise<void> {
    stop();
    const current = conversationLoads.begin();
    let reply: unknown;
    try {
      reply = await deps.getJson(EndpointTable.chatDetail(entry.chat_id, entry.updated_at));
    } catch {
      if (current()) notice.value = loadFailedNotice;
      return;
    }
    // A newer load or a new chat started meanwhile; this reply is stale.
    if (!current()) return;
    const detail = detailFromReply(reply);
    const now = deps.now();
    const loaded = turnsFromDetail(detail, () => newTurnId(now));
    const modelId = conversationModel(entry.chat_id) || detail.llm_id || entry.llm_id;
    batch(() => {
      turns.value = loaded;
      chatId.value = entry.chat_id;
      retryPrompt.value = null;
      documentOpen.value = false;
      if (modelId) selectModel(modelId);
    });
  }

  function chooseModel(id: string): void {
    selectModel(id);
    if (chatId.value) rememberConversationModel(chatId.value, id);
  }

  return {
    turns,
    busy,
    retryPrompt,
    announcement,
    announcementCount,
    announce,
    notice,
    chatId,
    models,
    projects,
    projectId,
    contextOpen,
    documentOpen,
    history,
    historyLoading,
    model,
    start,
    ask,
    stop,
    retry,
    newChat,
    loadHistory,
    openConversation,
    chooseModel,
    openSource,
  };
}

export type AskSession = ReturnType<typeof createAskSession>;
