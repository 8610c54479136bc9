// Small helpers over node:http shared by every route of the service.
import type { IncomingMessage, ServerResponse } from "node:http";

export type Headers = Record<string, string>;

/** What one route handler decided to answer. Bodies are bytes or text; streams write on their own. */
export interface Reply {
  status: number;
  headers: Headers;
  body: Buffer;
}

export function jsonReply(status: number, value: unknown, headers: Headers = {}): Reply {
  return {
    status,
    headers: { "Content-Type": "application/json; charset=utf-8", "Cache-Control": "no-store", ...headers },
    body: Buffer.from(JSON.stringify(value)),
  };
}

export function textReply(status: number, text: string, contentType = "text/plain; charset=utf-8", headers: Headers = {}): Reply {
  return { status, headers: { "Content-Type": contentType, ...headers }, body: Buffer.from(text) };
}

export function bytesReply(status: number, body: Buffer, contentType: string, headers: Headers = {}): Reply {
  return { status, headers: { "Content-Type": contentType, ...headers }, body };
}

export function errorReply(status: number, error: string, description?: string): Reply {
  return jsonReply(status, description === undefined ? { error } : { error, error_description: description });
}

export function redirectReply(location: string, status = 302, headers: Headers = {}): Reply {
  return { status, headers: { Location: location, ...headers }, body: Buffer.alloc(0) };
}

/** Reads the whole request body; the service only takes small bodies. */
export async function readBody(req: IncomingMessage, limit = 32 * 1024 * 1024): Promise<Buffer> {
  const parts: Buffer[] = [];
  let size = 0;
  for await (const chunk of req) {
    const buf = chunk as Buffer;
    size += buf.length;
    if (size > limit) throw new Error("request body too large");
    parts.push(buf);
  }
  return Buffer.concat(parts);
}

export function parseCookies(header: string | undefined): Map<string, string> {
  const cookies = new Map<string, string>();
  if (!header) return cookies;
  for (const part of header.split(";")) {
    const eq = part.indexOf("=");
    if (eq <= 0) continue;
    const name = part.slice(0, eq).trim();
    const value = part.slice(eq + 1).trim();
    try {
      cookies.set(name, decodeURIComponent(value));
    } catch {
      cookies.set(name, value);
    }
  }
  return cookies;
}

/** Header value as one text (node gives arrays for repeated headers). */
export function headerText(req: IncomingMessage, name: string): string {
  const v = req.headers[name.toLowerCase()];
  if (Array.isArray(v)) return v.join(", ");
  return v ?? "";
}

export function writeReply(res: ServerResponse, reply: Reply, extraHeaders: Headers = {}): void {
  const headers = { ...reply.headers, ...extraHeaders, "Content-Length": String(reply.body.length) };
  res.writeHead(reply.status, headers);
  res.end(reply.body);
}

/** Escapes text for HTML element content and attribute values. */
export function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" })[c] ?? c);
}
