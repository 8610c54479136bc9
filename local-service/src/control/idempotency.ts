// Writes that carry a mutation id are applied once; a repeat gets the first reply again.
import type { Reply } from "../http";

interface Remembered {
  fingerprint: string;
  reply: Reply;
}

const MAX_REMEMBERED = 10000;

/** One remembered reply, as the service's data folder keeps it. */
export interface LedgerEntry {
  key: string;
  fingerprint: string;
  reply: Reply;
}

export class MutationLedger {
  private replies = new Map<string, Remembered>();
  /** Told of every reply remembered, so a kept ledger can write it down before the reply goes out. */
  onRemember: ((entry: LedgerEntry) => void) | null = null;

  /** The reply to replay for this id, "conflict" when the id was used for another request, or null. */
  lookup(scope: string, mutationId: string, fingerprint: string): Reply | "conflict" | null {
    const seen = this.replies.get(`${scope}\u0000${mutationId}`);
    if (!seen) return null;
    return seen.fingerprint === fingerprint ? seen.reply : "conflict";
  }

  remember(scope: string, mutationId: string, fingerprint: string, reply: Reply): void {
    if (this.replies.size >= MAX_REMEMBERED) {
      const oldest = this.replies.keys().next().value;
      if (oldest !== undefined) this.replies.delete(oldest);
    }
    const key = `${scope}\u0000${mutationId}`;
    this.replies.set(key, { fingerprint, reply });
    this.onRemember?.({ key, fingerprint, reply });
  }

  /** The remembered replies, oldest first. */
  entries(): LedgerEntry[] {
    return [...this.replies].map(([key, { fingerprint, reply }]) => ({ key, fingerprint, reply }));
  }

  /** Takes back the replies a kept ledger holds (oldest first); the newest are kept when there are too many. */
  restore(entries: LedgerEntry[]): void {
    this.replies.clear();
    for (const { key, fingerprint, reply } of entries.slice(-MAX_REMEMBERED)) {
      this.replies.delete(key);
      this.replies.set(key, { fingerprint, reply });
    }
  }

  clear(): void {
    this.replies.clear();
  }
}
