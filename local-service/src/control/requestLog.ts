// Every request the service answered, for tests to inspect.

export interface LoggedRequest {
  seq: number;
  time: string;
  method: string;
  host: string;
  path: string;
  query: Record<string, string>;
  headers: Record<string, string>;
  /** The body as UTF-8 text (binary bodies are kept as base64 in bodyBase64). */
  body: string;
  bodyBase64?: string;
  status?: number;
}

const MAX_ENTRIES = 5000;
const MAX_BODY = 256 * 1024;

function looksLikeText(bytes: Buffer): boolean {
  const text = bytes.toString("utf8");
  return !text.includes("\uFFFD") && !/[\u0000-\u0008\u000e-\u001f]/.test(text);
}

export class RequestLog {
  private entries: LoggedRequest[] = [];
  private seq = 0;

  record(entry: Omit<LoggedRequest, "seq" | "time" | "body" | "bodyBase64">, body: Buffer): LoggedRequest {
    const kept = body.subarray(0, MAX_BODY);
    const logged: LoggedRequest = {
      ...entry,
      seq: ++this.seq,
      time: new Date().toISOString(),
      body: looksLikeText(kept) ? kept.toString("utf8") : "",
      ...(looksLikeText(kept) ? {} : { bodyBase64: kept.toString("base64") }),
    };
    this.entries.push(logged);
    if (this.entries.length > MAX_ENTRIES) this.entries.splice(0, this.entries.length - MAX_ENTRIES);
    return logged;
  }

  list(): LoggedRequest[] {
    return [...this.entries];
  }

  clear(): void {
    this.entries = [];
  }
}
