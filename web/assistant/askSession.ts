import { batch, signal } from "@preact/signals";
import { apiGetJson } from "../core/api";
import { EndpointTable } from "../core/endpoints";
import { streamAskChat } from "./chatStream";
import type { Citation, ToolCallStep } from "./chatTypes";
import { dedupeCitations, followUpsFor } from "./citations";
import {
  conversationModel,
  detailFromReply,
  historyFromReply,
  rememberConversationModel,
  type ChatHistoryEntry,
} from "./history";
import {
  currentModel,
  modelCapabilities,
  modelsFromReply,
  modelToSelect,
  providerLabel,
  selectModel,
  selectedModelId,
  type ModelEntry,
} from "./models";
import { openDocument } from "./openDocument";
import { addPendingApproval, runsSilently } from "./toolRisk";
import { stopSpeaking } from "./voice/speech";

/** One entry of the transcript. */
export interface AskTurn {
  id: string;
  role: "user" | "assistant";
  text: string;
  tools: ToolCallStep[];
  llmId: string;
  llmLabel: string;
  toolsCapable: boolean;
  streaming: boolean;
  failed: boolean;
  citations: Citation[];
  grounded: boolean;
  followups: string[];
}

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
}

export const interruptedAnnouncement = "The reply was interrupted. You can retry.";
export const readyAnnouncement = "Answer ready.";
export const loadFailedNotice = "Couldn't load that conversation.";

function defaultSchedule(callback: () => void): void {
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(() => callback());
  else setTimeout(callback, 0);
}

const defaultDeps: AskSessionDeps = {
  stream: streamAskChat,
  getJson: apiGetJson,
  schedule: defaultSchedule,
  now: () => Date.now(),
  stopSpeaking,
  openDocument,
};

let turnCounter = 0;

function newTurnId(now: number): string {
  return "m" + now.toString(36) + (turnCounter++).toString(36);
}

function projectsFromReply(reply: unknown): ProjectOption[] {
  const list = (reply as { projects?: unknown } | null)?.projects;
  if (!Array.isArray(list)) return [];
  return list
    .filter((p): p is Record<string, unknown> => typeof p === "object" && p !== null)
    .map((p) => {
      const id = typeof p.id === "string" ? p.id : typeof p.slug === "string" ? p.slug : "";
      const name = typeof p.name === "string" ? p.name : typeof p.title === "string" ? p.title : id;
      return { id, name };
    })
    .filter((p) => p.id !== "");
}

interface RunningAsk {
  turnId: string;
  stopped: boolean;
  doneSeen: boolean;
  abort: AbortController;
  /** Answer text received but not yet applied to the transcript. */
  pending: string;
  flushScheduled: boolean;
  chatIdTaken: boolean;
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
  const projects = signal<ProjectOption[]>([]);
  const projectId = signal("");
  const contextOpen = signal(false);
  const documentOpen = signal(false);
  const history = signal<ChatHistoryEntry[]>([]);
  const historyLoading = signal(false);

  let running: RunningAsk | null = null;
  let conversationLoad = 0;

  const updateTurn = (id: string, patch: (turn: AskTurn) => Partial<AskTurn>) => {
    turns.value = turns.value.map((t) => (t.id === id ? { ...t, ...patch(t) } : t));
  };

  const flush = (run: RunningAsk) => {
    run.flushScheduled = false;
    if (run.pending === "" || run.stopped) return;
    const piece = run.pending;
    run.pending = "";
    updateTurn(run.turnId, (t) => ({ text: t.text + piece }));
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
    const loadModels = deps
      .getJson(EndpointTable.llmRegistry)
      .then(modelsFromReply, () => [])
      .then((list) => {
        models.value = list;
        const pick = modelToSelect(list, selectedModelId.value);
        if (pick !== null) selectModel(pick);
      });
    const loadProjects = deps
      .getJson(EndpointTable.projects)
      .then(projectsFromReply, () => [])
      .then((list) => {
        projects.value = list;
      });
    await Promise.all([loadModels, loadProjects]);
  }

  const model = () => currentModel(models.value, selectedModelId.value);

  async function ask(prompt: string, options: AskOptions = {}): Promise<string> {
    if (busy.value) return "";
    // A conversation still loading from history must not replace the question asked now.
    conversationLoad++;
    const now = deps.now();
    const chosen = model();
    const run: RunningAsk = {
      turnId: "",
      stopped: false,
      doneSeen: false,
      abort: new AbortController(),
      pending: "",
      flushScheduled: false,
      chatIdTaken: false,
    };
    const lastAssistant = [...turns.value].reverse().find((t) => t.role === "assistant");
    batch(() => {
      busy.value = true;
      retryPrompt.value = null;
      if (options.retry && lastAssistant) {
        run.turnId = lastAssistant.id;
        updateTurn(run.turnId, () => ({ text: "", tools: [], citations: [], grounded: false, streaming: true, failed: false, followups: [] }));
      } else {
        run.turnId = newTurnId(now);
        const user: AskTurn = {
          id: newTurnId(now),
          role: "user",
          text: prompt,
          tools: [],
          llmId: "",
          llmLabel: "",
          toolsCapable: false,
          streaming: false,
          failed: false,
          citations: [],
          grounded: false,
          followups: [],
        };
        const answer: AskTurn = {
          ...user,
          id: run.turnId,
          role: "assistant",
          text: "",
          llmId: chosen?.id ?? "",
          llmLabel: chosen ? providerLabel(chosen) : "",
          toolsCapable: chosen ? modelCapabilities(chosen).tools : false,
          streaming: true,
        };
        turns.value = [...turns.value, user, answer];
      }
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
          onChatId: (id) => {
            if (run.stopped) return;
            if (!run.chatIdTaken) {
              run.chatIdTaken = true;
              chatId.value = id;
            }
            if (selectedModelId.value) rememberConversationModel(id, selectedModelId.value);
          },
          onToolCall: (step) => {
            if (run.stopped) return;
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
            updateTurn(run.turnId, (t) => ({ tools: [...t.tools, { ...step }] }));
          },
          onToolResult: (tool, count) => {
            if (run.stopped) return;
            updateTurn(run.turnId, (t) => {
              const index = t.tools.map((s) => s.running && s.tool === tool).lastIndexOf(true);
              if (index < 0) return {};
              const tools = t.tools.slice();
              tools[index] = { ...tools[index]!, running: false, count };
              return { tools };
            });
          },
          onDelta: (text) => {
            if (run.stopped) return;
            run.pending += text;
            if (!run.flushScheduled) {
              run.flushScheduled = true;
              deps.schedule(() => flush(run));
            }
          },
          onCitations: (list) => {
            if (run.stopped) return;
            const citations = dedupeCitations(list);
            updateTurn(run.turnId, () => ({ citations, grounded: citations.length > 0 }));
            if (citations.length > 0) openSource(citations[0]!);
          },
          onDone: () => {
            run.doneSeen = true;
          },
        },
      );
    } catch {
      failed = true;
    }
    // A stopped answer has already been closed by `stop`; its late end touches nothing.
    if (run.stopped) return answerText;
    flush(run);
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

  /** Ends the running answer at once: it keeps what arrived and frees the view for a new question. */
  function stop(): void {
    const run = running;
    deps.stopSpeaking();
    if (!run) return;
    flush(run);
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
    conversationLoad++;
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
    const load = ++conversationLoad;
    let reply: unknown;
    try {
      reply = await deps.getJson(EndpointTable.chatDetail(entry.chat_id, entry.updated_at));
    } catch {
      if (load === conversationLoad) notice.value = loadFailedNotice;
      return;
    }
    // A newer load or a new chat started meanwhile; this reply is stale.
    if (load !== conversationLoad) return;
    const detail = detailFromReply(reply);
    const now = deps.now();
    const loaded: AskTurn[] = detail.messages.map((m) => ({
      id: newTurnId(now),
      role: m.role,
      text: m.content,
      tools: [],
      llmId: "",
      llmLabel: m.role === "assistant" ? (m.llm_label ?? "") : "",
      toolsCapable: true,
      streaming: false,
      failed: false,
      citations: [],
      grounded: false,
      followups: [],
    }));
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
