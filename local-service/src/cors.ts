// Cross-origin rules: the desktop app's own origin and the service's hosted origins may call
// the API with credentials; nobody else gets CORS headers.
import type { Headers } from "./http";

export const APP_ORIGIN = "quelvo-app://localhost";

const ALLOWED_REQUEST_HEADERS = ["authorization", "content-type", "accept", "x-quelvo-active-org", "x-quelvo-mutation-id", "cache-control"];
const ALLOWED_METHODS = "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS";

export function allowedOrigins(hosts: string[], port: number): Set<string> {
  const origins = new Set([APP_ORIGIN]);
  for (const host of hosts) origins.add(port === 80 ? `http://${host}` : `http://${host}:${port}`);
  return origins;
}

/** Headers for an actual (non-preflight) request from an allowed origin. */
export function corsHeaders(origin: string, allowed: Set<string>): Headers {
  if (!origin || !allowed.has(origin)) return {};
  return {
    "Access-Control-Allow-Origin": origin,
    "Access-Control-Allow-Credentials": "true",
    "Access-Control-Expose-Headers": "Retry-After, Content-Type, Content-Length",
    Vary: "Origin",
  };
}

export type PreflightAnswer = { allowed: true; headers: Headers } | { allowed: false };

export function preflight(origin: string, allowed: Set<string>, requestMethod: string, requestHeaders: string): PreflightAnswer {
  if (!origin || !allowed.has(origin)) return { allowed: false };
  if (!ALLOWED_METHODS.split(", ").includes(requestMethod.toUpperCase())) return { allowed: false };
  const asked = requestHeaders.split(",").map((h) => h.trim().toLowerCase()).filter(Boolean);
  if (asked.some((h) => !ALLOWED_REQUEST_HEADERS.includes(h))) return { allowed: false };
  return {
    allowed: true,
    headers: {
      ...corsHeaders(origin, allowed),
      "Access-Control-Allow-Methods": ALLOWED_METHODS,
      "Access-Control-Allow-Headers": ALLOWED_REQUEST_HEADERS.join(", "),
      "Access-Control-Max-Age": "600",
    },
  };
}
