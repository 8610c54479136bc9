// Writes that carry a mutation id are applied once; a repeat gets the first reply again.
import type { Reply } from "../http";

interface Remembered {
  fingerprint: string;
  reply: Reply;
}

const MAX_REMEMBERED = 10000;

export class MutationLedger {
  private replies = new Map<string, Remembered>();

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
    this.replies.set(`${scope}\u0000${mutationId}`, { fingerprint, reply });
  }

  clear(): void {
    this.replies.clear();
  }
}
