// Per-path fault injection for tests: wrong statuses, slow replies, cut connections and
// unusual event-stream framing.

export interface FaultRule {
  /** Exact request path, or a prefix followed by "*". */
  path: string;
  /** Only requests with this method (any when absent). */
  method?: string;
  /** How many matching requests the rule affects; every one when absent. */
  times?: number;
  /** Wait this long before answering. */
  delayMs?: number;
  /** Answer with this status instead of the real handler. */
  status?: number;
  /** Body of the injected answer (objects are sent as JSON). */
  body?: unknown;
  /** "Retry-After" header of the injected answer. */
  retryAfter?: string;
  /** "before-reply" closes the connection without answering; "after-headers" after the status line and headers. */
  cut?: "before-reply" | "after-headers";
  /** Close the connection after this many bytes of the real reply's body. */
  cutAfterBytes?: number;
  /** Write the real body in pieces ending at these byte offsets. */
  splitAt?: number[];
  /** Write the real body in pieces of this many bytes. */
  chunkSize?: number;
  /** Pause between written pieces, so they arrive apart. */
  chunkDelayMs?: number;
  /** Event streams: end lines with CR LF instead of LF. */
  crlf?: boolean;
  /** Event streams: leave the final event without its closing blank line. */
  unterminated?: boolean;
}

interface ActiveRule {
  id: number;
  rule: FaultRule;
  remaining: number;
}

export function pathMatches(pattern: string, path: string): boolean {
  if (pattern.endsWith("*")) return path.startsWith(pattern.slice(0, -1));
  return pattern === path;
}

export class FaultTable {
  private rules: ActiveRule[] = [];
  private nextId = 1;

  add(rule: FaultRule): number {
    if (typeof rule.path !== "string" || rule.path === "") throw new Error("fault rule needs a path");
    const id = this.nextId++;
    this.rules.push({ id, rule, remaining: rule.times ?? Number.POSITIVE_INFINITY });
    return id;
  }

  remove(id: number): void {
    this.rules = this.rules.filter((r) => r.id !== id);
  }

  clear(): void {
    this.rules = [];
  }

  list(): Array<FaultRule & { id: number; remaining: number | null }> {
    return this.rules.map((r) => ({ ...r.rule, id: r.id, remaining: Number.isFinite(r.remaining) ? r.remaining : null }));
  }

  /** The first rule for this request, counted as used; the latest added rule wins. */
  take(method: string, path: string): FaultRule | null {
    for (let i = this.rules.length - 1; i >= 0; i--) {
      const active = this.rules[i]!;
      if (active.remaining <= 0) continue;
      if (active.rule.method && active.rule.method.toUpperCase() !== method.toUpperCase()) continue;
      if (!pathMatches(active.rule.path, path)) continue;
      active.remaining -= 1;
      if (active.remaining <= 0) this.rules.splice(i, 1);
      return active.rule;
    }
    return null;
  }
}

/** Cuts a body into the pieces a rule asks for. */
export function splitBody(body: Buffer, rule: Pick<FaultRule, "splitAt" | "chunkSize"> | null): Buffer[] {
  if (!rule || body.length === 0) return [body];
  const cuts = new Set<number>();
  if (rule.chunkSize && rule.chunkSize > 0) {
    for (let at = rule.chunkSize; at < body.length; at += rule.chunkSize) cuts.add(at);
  }
  for (const at of rule.splitAt ?? []) if (at > 0 && at < body.length) cuts.add(at);
  const sorted = [...cuts].sort((a, b) => a - b);
  const pieces: Buffer[] = [];
  let from = 0;
  for (const at of sorted) {
    pieces.push(body.subarray(from, at));
    from = at;
  }
  pieces.push(body.subarray(from));
  return pieces;
}
