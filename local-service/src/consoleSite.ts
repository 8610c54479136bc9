// The web console's sign-in: a cookie session that the hosted web app's requests carry.
import { escapeHtml, redirectReply, textReply, type Reply } from "./http";
import { randomToken } from "./idp/pkce";
import type { Principal } from "./idp/identityProvider";

export const SESSION_COOKIE = "quelvo_session";

interface Ticket {
  sessionId: string;
  hostsLeft: Set<string>;
  expiresAt: number;
}

export class CookieSessions {
  private sessions = new Map<string, Principal>();
  private tickets = new Map<string, Ticket>();

  create(principal: Principal): string {
    const id = randomToken("qcs_");
    this.sessions.set(id, principal);
    return id;
  }

  lookup(id: string | undefined): Principal | null {
    return id ? this.sessions.get(id) ?? null : null;
  }

  end(id: string | undefined): void {
    if (id) this.sessions.delete(id);
  }

  clear(): void {
    this.sessions.clear();
    this.tickets.clear();
  }

  /**
   * Browsers keep cookies of "localhost" subdomains apart (no Domain=localhost), so the console
   * hands the new session to the other hosts through a short-lived ticket, usable once per host.
   */
  ticketFor(sessionId: string, hosts: string[], now = Date.now()): string {
    const ticket = randomToken("qct_", 24);
    this.tickets.set(ticket, { sessionId, hostsLeft: new Set(hosts), expiresAt: now + 60_000 });
    return ticket;
  }

  redeem(ticket: string, host: string, now = Date.now()): string | null {
    const t = this.tickets.get(ticket);
    if (!t || t.expiresAt <= now || !t.hostsLeft.delete(host)) return null;
    if (t.hostsLeft.size === 0) this.tickets.delete(ticket);
    return this.sessions.has(t.sessionId) ? t.sessionId : null;
  }
}

/** A host-only session cookie; each service host gets its own copy (see ticketFor). */
export function sessionCookie(id: string): string {
  return `${SESSION_COOKIE}=${encodeURIComponent(id)}; Path=/; HttpOnly; SameSite=Lax; Max-Age=${30 * 24 * 3600}`;
}

export function clearedSessionCookie(): string {
  return `${SESSION_COOKIE}=; Path=/; HttpOnly; SameSite=Lax; Max-Age=0`;
}

export const ADOPT_PATH = "/console/adopt";

function page(title: string, body: string): string {
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>${escapeHtml(title)}</title>
<meta name="viewport" content="width=device-width, initial-scale=1">
<style>body{font:15px system-ui,sans-serif;background:#0b0e14;color:#e6e9ef;display:grid;place-items:center;min-height:100vh;margin:0}
main{max-width:420px;padding:32px;text-align:center}h1{font-size:22px}button,a.button{font:inherit;padding:10px 18px;border-radius:8px;border:0;background:#00ebff;color:#001418;cursor:pointer;text-decoration:none;display:inline-block}
.muted{color:#8b93a7;font-size:13px}</style></head><body><main>${body}</main></body></html>`;
}

export interface ConsoleContext {
  method: string;
  path: string;
  signedInAs: Principal | null;
  ownerName: string;
  appOrigin: string;
}

export type ConsoleAction = { reply: Reply; signIn?: boolean; signOut?: boolean };

export function consolePage(ctx: ConsoleContext): ConsoleAction {
  if (ctx.method === "POST" && ctx.path === "/signin") return { reply: redirectReply("/", 303), signIn: true };
  if (ctx.method === "POST" && ctx.path === "/signout") return { reply: redirectReply("/", 303), signOut: true };
  if (ctx.method !== "GET" && ctx.method !== "HEAD") return { reply: textReply(405, "Method not allowed") };
  if (ctx.signedInAs) {
    return {
      reply: textReply(200, page("qUELVo console", `<h1>You're signed in as ${escapeHtml(ctx.ownerName)}</h1>
<p id="signed-in">Return to the qUELVo tab and choose “I've signed in — continue”.</p>
<p><a class="button" href="${escapeHtml(ctx.appOrigin)}/">Open qUELVo Zintu</a></p>
<form method="post" action="/signout"><button class="muted" style="background:none;color:#8b93a7">Sign out</button></form>`), "text/html; charset=utf-8"),
    };
  }
  return {
    reply: textReply(200, page("Sign in · qUELVo console", `<h1>Sign in to qUELVo</h1>
<p class="muted">Local service: one sample account, no password.</p>
<form method="post" action="/signin"><button id="sign-in" type="submit">Sign in as ${escapeHtml(ctx.ownerName)}</button></form>`), "text/html; charset=utf-8"),
  };
}
