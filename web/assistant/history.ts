import { readStoredJson, writeStored } from "./storage";

/** One past conversation of the history list, as the server sends it. */
export interface ChatHistoryEntry {
  chat_id: string;
  title?: string;
  llm_id?: string;
  llm_label?: string;
  turn_count?: number;
  updated_at?: string;
}

/** One message of a conversation's detail. */
export interface ChatDetailMessage {
  role: "user" | "assistant";
  content: string;
  llm_label?: string;
}

export interface ChatDetail {
  messages: ChatDetailMessage[];
  llm_id?: string;
}

/** Local renames and removals of history rows; kept only in this browser. */
export interface AskHistoryPrefs {
  renames: Record<string, string>;
  hidden: string[];
}

const histKey = "quelvo.desk.ask.hist";
const convModelKey = "quelvo.desk.ask.convModel";

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function readHistoryPrefs(): AskHistoryPrefs {
  const stored = readStoredJson(histKey);
  const renames: Record<string, string> = {};
  let hidden: string[] = [];
  if (isRecord(stored)) {
    if (isRecord(stored.renames)) {
      for (const [id, title] of Object.entries(stored.renames)) if (typeof title === "string") renames[id] = title;
    }
    if (Array.isArray(stored.hidden)) hidden = stored.hidden.filter((id): id is string => typeof id === "string");
  }
  return { renames, hidden };
}

export function writeHistoryPrefs(prefs: AskHistoryPrefs): void {
  writeStored(histKey, JSON.stringify(prefs));
}

/** A rename; an empty title removes the rename so the server's title shows again. */
export function withRename(prefs: AskHistoryPrefs, chatId: string, title: string): AskHistoryPrefs {
  const renames = { ...prefs.renames };
  const trimmed = title.trim();
  if (trimmed === "") delete renames[chatId];
  else renames[chatId] = trimmed;
  return { ...prefs, renames };
}

export function withHidden(prefs: AskHistoryPrefs, chatId: string): AskHistoryPrefs {
  return prefs.hidden.includes(chatId) ? prefs : { ...prefs, hidden: [...prefs.hidden, chatId] };
}

export function shownTitle(entry: ChatHistoryEntry, prefs: AskHistoryPrefs): string {
  return prefs.renames[entry.chat_id] || entry.title || "Untitled chat";
}

/** Rows to show: not removed here, matching the search on the shown title, in server order. */
export function visibleHistory(entries: readonly ChatHistoryEntry[], prefs: AskHistoryPrefs, search: string): ChatHistoryEntry[] {
  const needle = search.trim().toLowerCase();
  return entries.filter(
    (e) => !prefs.hidden.includes(e.chat_id) && (needle === "" || shownTitle(e, prefs).toLowerCase().includes(needle)),
  );
}

/** A server field read as text: texts as they are, numbers and booleans written out, anything else absent. */
export function textField(value: unknown): string | undefined {
  if (typeof value === "string") return value;
  if ((typeof value === "number" && Number.isFinite(value)) || typeof value === "boolean") return String(value);
  return undefined;
}

/** The entries of a history reply, each field coerced to its type so rendering and searching never meet a stray value. */
export function historyFromReply(reply: unknown): ChatHistoryEntry[] {
  const sessions = isRecord(reply) ? reply.sessions : undefined;
  if (!Array.isArray(sessions)) return [];
  const entries: ChatHistoryEntry[] = [];
  for (const s of sessions) {
    if (!isRecord(s)) continue;
    const chatId = textField(s.chat_id);
    if (!chatId) continue;
    const turns = typeof s.turn_count === "number" ? s.turn_count : typeof s.turn_count === "string" ? Number(s.turn_count) : NaN;
    entries.push({
      chat_id: chatId,
      title: textField(s.title),
      llm_id: textField(s.llm_id),
      llm_label: textField(s.llm_label),
      turn_count: Number.isFinite(turns) ? turns : undefined,
      updated_at: textField(s.updated_at),
    });
  }
  return entries;
}

export function detailFromReply(reply: unknown): ChatDetail {
  if (!isRecord(reply)) return { messages: [] };
  const messages = Array.isArray(reply.messages)
    ? reply.messages
        .filter(isRecord)
        .filter((m) => m.role === "user" || m.role === "assistant")
        .map((m) => ({
          role: m.role as "user" | "assistant",
          content: textField(m.content) ?? "",
          llm_label: textField(m.llm_label),
        }))
    : [];
  return { messages, llm_id: textField(reply.llm_id) };
}

/** "just now", minutes, hours, days, else the local date; an unreadable date gives "". */
export function relativeTime(updatedAt: string | undefined, now: number = Date.now()): string {
  if (!updatedAt) return "";
  const then = Date.parse(updatedAt);
  if (!Number.isFinite(then)) return "";
  const seconds = (now - then) / 1000;
  if (seconds < 60) return "just now";
  if (seconds < 3600) return `${Math.floor(seconds / 60)}m ago`;
  if (seconds < 86400) return `${Math.floor(seconds / 3600)}h ago`;
  if (seconds < 7 * 86400) return `${Math.floor(seconds / 86400)}d ago`;
  return new Date(then).toLocaleDateString();
}

export function historyMeta(entry: ChatHistoryEntry, now: number = Date.now()): string {
  let meta = "";
  if (entry.llm_label) meta += entry.llm_label + " · ";
  if (typeof entry.turn_count === "number" && entry.turn_count !== 0) meta += `${entry.turn_count} turns · `;
  return meta + relativeTime(entry.updated_at, now);
}

function readConversationModels(): Record<string, string> {
  const stored = readStoredJson(convModelKey);
  return isRecord(stored) ? (Object.fromEntries(Object.entries(stored).filter(([, v]) => typeof v === "string")) as Record<string, string>) : {};
}

export function rememberConversationModel(chatId: string, modelId: string): void {
  if (!chatId || !modelId) return;
  const models = readConversationModels();
  if (models[chatId] === modelId) return;
  models[chatId] = modelId;
  writeStored(convModelKey, JSON.stringify(models));
}

export function conversationModel(chatId: string): string | undefined {
  const models = readConversationModels();
  return Object.prototype.hasOwnProperty.call(models, chatId) ? models[chatId] : undefined;
}
