/**
 * The Ask transcript's entries and the pure steps that make and change them.
 * Each builder returns a new turn; nothing here touches a store.
 */
import type { Citation, ToolCallStep } from "./chatTypes";
import type { ChatDetail } from "./history";
import { modelCapabilities, providerLabel, type ModelEntry } from "./models";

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

let turnCounter = 0;

/** An id no other turn of this page has; `now` keeps ids of different page loads apart. */
export function newTurnId(now: number): string {
  return "m" + now.toString(36) + (turnCounter++).toString(36);
}

const emptyTurn = (id: string, role: AskTurn["role"], text: string): AskTurn => ({
  id,
  role,
  text,
  tools: [],
  llmId: "",
  llmLabel: "",
  toolsCapable: false,
  streaming: false,
  failed: false,
  citations: [],
  grounded: false,
  followups: [],
});

/** The question as asked. */
export function userTurn(id: string, text: string): AskTurn {
  return emptyTurn(id, "user", text);
}

/** An answer about to stream from `model` (none chosen: no label, no tools). */
export function answerTurn(id: string, model: ModelEntry | undefined): AskTurn {
  return {
    ...emptyTurn(id, "assistant", ""),
    llmId: model?.id ?? "",
    llmLabel: model ? providerLabel(model) : "",
    toolsCapable: model ? modelCapabilities(model).tools : false,
    streaming: true,
  };
}

/** The answer emptied to stream again for a retry; it keeps its id and model. */
export function resetForRetry(turn: AskTurn): AskTurn {
  return { ...turn, text: "", tools: [], citations: [], grounded: false, streaming: true, failed: false, followups: [] };
}

/** A tool call started. */
export function withToolCall(turn: AskTurn, step: ToolCallStep): AskTurn {
  return { ...turn, tools: [...turn.tools, { ...step }] };
}

/** The last running call of `tool` has finished with `count` results; without one the turn is unchanged. */
export function withToolResult(turn: AskTurn, tool: string, count: number | undefined): AskTurn {
  const index = turn.tools.map((s) => s.running && s.tool === tool).lastIndexOf(true);
  if (index < 0) return turn;
  const tools = turn.tools.slice();
  tools[index] = { ...tools[index]!, running: false, count };
  return { ...turn, tools };
}

/** The turns of a conversation loaded from history; its answers are taken to come from a model with tools. */
export function turnsFromDetail(detail: ChatDetail, newId: () => string): AskTurn[] {
  return detail.messages.map((m) => ({
    ...emptyTurn(newId(), m.role, m.content),
    llmLabel: m.role === "assistant" ? (m.llm_label ?? "") : "",
    toolsCapable: true,
  }));
}
