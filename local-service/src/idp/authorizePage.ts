import { escapeHtml } from "../http";

/** The auto-approve page: it sends the browser on to the desktop app's callback by itself. */
export function approvePage(callbackUrl: string, ownerName: string): string {
  const href = escapeHtml(callbackUrl);
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Signed in · qUELVo</title>
<meta http-equiv="refresh" content="0;url=${href}">
<style>body{font:15px system-ui,sans-serif;background:#0b0e14;color:#e6e9ef;display:grid;place-items:center;min-height:100vh;margin:0}
main{max-width:440px;padding:32px;text-align:center}a{color:#00ebff}</style></head>
<body><main><h1>Signed in as ${escapeHtml(ownerName)}</h1>
<p>Returning you to qUELVo Desktop…</p>
<p><a id="continue" href="${href}">Open qUELVo Desktop</a> if nothing happens.</p></main></body></html>`;
}

export function refusalPage(message: string): string {
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Sign-in error · qUELVo</title></head>
<body><h1>This sign-in request cannot be completed</h1><p id="error">${escapeHtml(message)}</p></body></html>`;
}

/** The callback link of an approve page (what a browser would follow). */
export function callbackFromPage(html: string): string | null {
  const m = /<a id="continue" href="([^"]*)"/.exec(html);
  if (!m) return null;
  return m[1]!.replace(/&amp;/g, "&").replace(/&quot;/g, '"').replace(/&#39;/g, "'").replace(/&lt;/g, "<").replace(/&gt;/g, ">");
}
