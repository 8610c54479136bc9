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

  /** The reply to replay for this id, "conflict" when the id was used for another request, or null. */
  lookup(scope: string, mutationId: string, fingerprint: string): Reply | "conflict" | null {
    const seen = this.replies.get(MutationLedger.key(scope, mutationId));
    if (!seen) return null;
    return seen.fingerprint === fingerprint ? seen.reply : "conflict";
  }

  /** The key a reply is remembered under, as `remember` and a kept ledger's entries use it. */
  static key(scope: string, mutationId: string): string {
    return `${scope}\u0000${mutationId}`;
  }

  /** Remembers a reply; a kept ledger writes it down first, so an id is answered only once its write is kept. */
  remember(scope: string, mutationId: string, fingerprint: string, reply: Reply): void {
    if (this.replies.size >= MAX_REMEMBERED) {
      const oldest = this.replies.keys().next().value;
      if (oldest !== undefined) this.replies.delete(oldest);
    }
    this.replies.set(MutationLedger.key(scope, mutationId), { fingerprint, reply });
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
