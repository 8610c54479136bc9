// The scripted assistant: searches the vault for the prompt's words and answers from what it found.
import type { VaultStore } from "../vault/vaultStore";
import { extensionOf } from "../vault/vaultPath";
import { modelLabel, MODELS } from "../api/sampleData";
import type { ConversationStore } from "./conversations";
import { queryWords, searchVault, type SearchHit } from "./vaultSearch";

export interface ChatRequest {
  chat_id?: string;
  prompt: string;
  llm_id?: string;
  project_id?: string;
}

export interface Citation {
  path: string;
  char_start: number;
  char_end: number;
  page?: number;
  excerpt: string;
  title: string;
}

/** One event of the answer stream; every field optional, as clients read them. */
export interface ChatStreamEvent {
  chat_id?: string;
  mc_prefix?: string;
  kind?: "tool_call" | "tool_result";
  tool?: string;
  summary?: string;
  detail?: unknown;
  count?: number;
  delta?: string;
  citations?: Citation[];
  done?: boolean;
}

export type ParsedChatRequest = { ok: true; request: ChatRequest } | { ok: false; reason: string };

export function parseChatRequest(body: unknown): ParsedChatRequest {
  if (typeof body !== "object" || body === null || Array.isArray(body)) return { ok: false, reason: "body must be a JSON object" };
  const b = body as Record<string, unknown>;
  if (typeof b.prompt !== "string" || b.prompt.trim() === "") return { ok: false, reason: "prompt is required" };
  for (const key of ["chat_id", "llm_id", "project_id"] as const) {
    if (b[key] !== undefined && typeof b[key] !== "string") return { ok: false, reason: `${key} must be a string` };
  }
  if (typeof b.llm_id === "string" && b.llm_id !== "" && !MODELS.some((m) => m.id === b.llm_id)) {
    return { ok: false, reason: `unknown model "${b.llm_id}"` };
  }
  return {
    ok: true,
    request: {
      prompt: b.prompt,
      ...(b.chat_id ? { chat_id: b.chat_id as string } : {}),
      ...(b.llm_id ? { llm_id: b.llm_id as string } : {}),
      ...(b.project_id ? { project_id: b.project_id as string } : {}),
    },
  };
}

/** Splits answer text into small pieces, the way a model streams tokens. */
export function answerPieces(text: string, wordsPerPiece = 3): string[] {
  const tokens = text.match(/\S+\s*|\s+/g) ?? [];
  const pieces: string[] = [];
  for (let i = 0; i < tokens.length; i += wordsPerPiece) pieces.push(tokens.slice(i, i + wordsPerPiece).join(""));
  return pieces;
}

const CODE_LANGUAGES: Record<string, string> = {
  ts: "typescript", tsx: "typescript", js: "javascript", py: "python", sql: "sql", sh: "bash",
};

function languageOf(path: string): string | undefined {
  return CODE_LANGUAGES[extensionOf(path)];
}

const ASKS_FOR_CODE = /\b(code|snippet|function|sql|query|script|typescript|python)\b/i;
const ASKS_TO_WRITE = /\b(write|save|draft|record)\b/i;
const ASKS_TO_DELETE = /\b(delete|remove|clean ?up)\b/i;
const ASKS_TO_LIST = /\b(list|folder|directory|browse)\b/i;

/** A source file to quote in the answer: a code hit, or any code file when the prompt asks for code. */
function codeToQuote(prompt: string, hits: SearchHit[], vault: VaultStore): { path: string; language: string; text: string } | null {
  const candidates = hits.map((h) => h.path).filter((p) => languageOf(p));
  if (candidates.length === 0 && ASKS_FOR_CODE.test(prompt)) {
    const listed = vault.list("code");
    if (listed.ok) candidates.push(...listed.value.filter((n) => !n.is_dir && languageOf(n.path)).map((n) => n.path));
  }
  for (const path of candidates) {
    const read = vault.read(path);
    if (!read.ok) continue;
    const lines = read.value.toString("utf8").split("\n").slice(0, 24).join("\n").trimEnd();
    return { path, language: languageOf(path)!, text: lines };
  }
  return null;
}

function folderOf(path: string): string {
  const slash = path.lastIndexOf("/");
  return slash <= 0 ? "" : path.slice(0, slash);
}

/**
 * Tool calls beyond the search, chosen from the prompt, so clients meet every kind of step:
 * reading the top source, listing its folder, and proposing a write or a delete. The write
 * and delete are only proposed (reported as calls awaiting the person), never carried out.
 */
export function toolActivity(prompt: string, hits: SearchHit[]): ChatStreamEvent[] {
  const events: ChatStreamEvent[] = [];
  const top = hits[0];
  if (top) {
    events.push(
      { kind: "tool_call", tool: "read_vault_file", summary: `Reading ${top.path}`, detail: { path: top.path } },
      { kind: "tool_result", tool: "read_vault_file", count: 1 },
    );
  }
  if (ASKS_TO_LIST.test(prompt)) {
    const dir = top ? folderOf(top.path) : "";
    events.push(
      { kind: "tool_call", tool: "list_vault_dir", summary: `Listing ${dir || "the vault root"}`, detail: { dir } },
      { kind: "tool_result", tool: "list_vault_dir", count: hits.length },
    );
  }
  if (ASKS_TO_WRITE.test(prompt)) {
    const path = "notes/Assistant summary.md";
    events.push(
      { kind: "tool_call", tool: "write_vault_file", summary: `Write a summary to ${path}`, detail: { path, bytes: 512 } },
      { kind: "tool_result", tool: "write_vault_file", count: 0 },
    );
  }
  if (ASKS_TO_DELETE.test(prompt)) {
    const path = top?.path ?? "notes/Scratch.md";
    events.push(
      { kind: "tool_call", tool: "delete_vault_file", summary: `Delete ${path}`, detail: { path } },
      { kind: "tool_result", tool: "delete_vault_file", count: 0 },
    );
  }
  return events;
}

export function composeAnswer(prompt: string, hits: SearchHit[]): string {
  const topic = queryWords(prompt).slice(0, 4).join(" ") || prompt.trim();
  if (hits.length === 0) {
    return `I searched your vault for “${topic}” but found nothing that matches. Try other words, or browse the vault in Files.`;
  }
  const lines = hits.map((h, i) => {
    const where = h.page !== undefined ? ` (page ${h.page})` : "";
    return `${i + 1}. **${h.title}** — \`${h.path}\`${where}: ${h.excerpt} [${i + 1}]`;
  });
  const files = hits.length === 1 ? "one file" : `${hits.length} files`;
  return `Here is what your vault says about **${topic}**, from ${files}:\n\n${lines.join("\n")}\n\nOpen a source to read the passage in context.`;
}

export function citationsOf(hits: SearchHit[]): Citation[] {
  return hits.map((h) => ({
    path: h.path,
    char_start: h.charStart,
    char_end: h.charEnd,
    ...(h.page !== undefined ? { page: h.page } : {}),
    excerpt: h.excerpt,
    title: h.title,
  }));
}

/** Runs one question and returns every event of its answer, recording the turn in the conversation. */
export function answerQuestion(
  org: string,
  request: ChatRequest,
  vault: VaultStore,
  conversations: ConversationStore,
): ChatStreamEvent[] {
  const llmId = request.llm_id ?? MODELS.find((m) => m.default)!.id;
  const convo = conversations.open(org, request.chat_id, request.prompt, llmId);
  const query = queryWords(request.prompt).join(" ");
  const hits = searchVault(vault, request.prompt, { limit: 3, ...(request.project_id ? { project: request.project_id } : {}) });
  const code = codeToQuote(request.prompt, hits, vault);
  const answer =
    composeAnswer(request.prompt, hits) +
    (code ? `\n\nFrom \`${code.path}\`:\n\n\`\`\`${code.language}\n${code.text}\n\`\`\`` : "");
  const label = modelLabel(llmId);

  convo.messages.push({ role: "user", content: request.prompt, llm_label: "" });
  convo.messages.push({ role: "assistant", content: answer, llm_label: label });
  convo.llm_id = llmId;
  convo.llm_label = label;
  convo.updated_at = new Date().toISOString();

  const events: ChatStreamEvent[] = [
    { chat_id: convo.chat_id, mc_prefix: `mc-${convo.chat_id.slice(-6)}` },
    {
      kind: "tool_call",
      tool: "search_vault",
      summary: `Searching your vault for “${query || request.prompt.trim()}”`,
      detail: { query: query || request.prompt.trim(), limit: 3, ...(request.project_id ? { project_id: request.project_id } : {}) },
    },
    { kind: "tool_result", tool: "search_vault", count: hits.length },
    ...toolActivity(request.prompt, hits),
  ];
  for (const delta of answerPieces(answer)) events.push({ delta });
  if (hits.length > 0) events.push({ citations: citationsOf(hits) });
  events.push({ done: true });
  return events;
}
