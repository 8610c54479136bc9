// Conversations of the assistant: in memory, and in the service's data folder when it keeps one.
import { randomBytes } from "node:crypto";
import { modelLabel } from "../api/sampleData";

export interface ChatMessage {
  role: "user" | "assistant";
  content: string;
  llm_label: string;
}

export interface Conversation {
  chat_id: string;
  org: string;
  title: string;
  llm_id: string;
  llm_label: string;
  updated_at: string;
  messages: ChatMessage[];
}

export class ConversationStore {
  private byId = new Map<string, Conversation>();

  constructor(seeds: Conversation[] = []) {
    for (const c of seeds) this.byId.set(c.chat_id, c);
  }

  /** The conversation to continue, or a new one when the id is absent or unknown. */
  open(org: string, chatId: string | undefined, prompt: string, llmId: string): Conversation {
    const known = chatId ? this.byId.get(chatId) : undefined;
    if (known && known.org === org) return known;
    const id = chatId && !this.byId.has(chatId) ? chatId : `chat-${randomBytes(6).toString("hex")}`;
    const convo: Conversation = {
      chat_id: id,
      org,
      title: prompt.trim().slice(0, 60) || "Untitled chat",
      llm_id: llmId,
      llm_label: modelLabel(llmId),
      updated_at: new Date().toISOString(),
      messages: [],
    };
    this.byId.set(id, convo);
    return convo;
  }

  /** Puts the conversations an earlier run kept in place of the ones held now. */
  replaceAll(kept: Conversation[]): void {
    this.byId = new Map(kept.map((c) => [c.chat_id, c]));
  }

  /** A way back to the conversations as they are now: new ones dropped, messages and fields put back. */
  checkpoint(): () => void {
    const byId = new Map(this.byId);
    const fields = [...byId.values()].map((c) => ({ convo: c, copy: { ...c }, messages: c.messages.length }));
    return () => {
      this.byId = byId;
      for (const { convo, copy, messages } of fields) {
        Object.assign(convo, copy);
        convo.messages.length = messages;
      }
    };
  }

  all(): Conversation[] {
    return [...this.byId.values()];
  }

  get(org: string, chatId: string): Conversation | null {
    const c = this.byId.get(chatId);
    return c && c.org === org ? c : null;
  }

  /** Newest first, as a history list shows them. */
  list(org: string): Conversation[] {
    return [...this.byId.values()].filter((c) => c.org === org).sort((a, b) => b.updated_at.localeCompare(a.updated_at));
  }
}

export function seedConversations(org: string, now: number): Conversation[] {
  const at = (hours: number) => new Date(now - hours * 3600_000).toISOString();
  const label = modelLabel("vault-agent-4o");
  return [
    {
      chat_id: "chat-seed-pricing", org, title: "Atlas pricing tiers", llm_id: "vault-agent-4o", llm_label: label,
      updated_at: at(5),
      messages: [
        { role: "user", content: "What pricing tiers did we settle on for Atlas?", llm_label: "" },
        { role: "assistant", content: "Three tiers: **Starter**, **Team** and **Enterprise** — see `projects/atlas/pricing.md`.", llm_label: label },
      ],
    },
    {
      chat_id: "chat-seed-harbor", org, title: "Harbor export failures", llm_id: "long-reader", llm_label: modelLabel("long-reader"),
      updated_at: at(30),
      messages: [
        { role: "user", content: "Why do Harbor exports fail?", llm_label: "" },
        { role: "assistant", content: "Exports above 2 GB time out on the old cluster.", llm_label: modelLabel("long-reader") },
        { role: "user", content: "And the workaround?", llm_label: "" },
        { role: "assistant", content: "Split the exports per month until the cut-over.", llm_label: modelLabel("long-reader") },
      ],
    },
  ];
}
