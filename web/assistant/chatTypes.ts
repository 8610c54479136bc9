/** Body of a question posted to the chat stream. Empty optional fields are left out. */
export interface ChatRequest {
  chat_id?: string;
  prompt: string;
  llm_id?: string;
  project_id?: string;
}

/** A source the answer cites. */
export interface Citation {
  path: string;
  char_start?: number;
  char_end?: number;
  page?: number;
  excerpt?: string;
  title?: string;
}

/** One event of the chat stream, as the server may send it; every field is optional. */
export interface ChatStreamEvent {
  chat_id?: unknown;
  mc_prefix?: unknown;
  kind?: unknown;
  tool?: unknown;
  summary?: unknown;
  detail?: unknown;
  count?: unknown;
  delta?: unknown;
  citations?: unknown;
  done?: unknown;
}

/** A tool call of the agent as the Ask view shows it. */
export interface ToolCallStep {
  id: string;
  tool: string;
  summary: string;
  detail: unknown;
  running: boolean;
  count?: number;
}

export const chatStreamPath = "/api/desktop/chat";
