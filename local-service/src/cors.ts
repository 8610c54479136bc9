// Cross-origin rules: only the app's origins (the desktop app's scheme and the hosted web app)
// may call the service from another origin, with credentials; a request from any other
// foreign origin is refused outright, not merely left without CORS headers.
import type { Headers } from "./http";

export const APP_ORIGIN = "quelvo-app://localhost";

const ALLOWED_REQUEST_HEADERS = ["authorization", "content-type", "accept", "x-quelvo-active-org", "x-quelvo-mutation-id", "x-quelvo-base", "cache-control"];
const ALLOWED_METHODS = "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS";

/** The origins the app runs at: the desktop scheme and the hosted app's host. */
export function allowedOrigins(appHost: string, port: number): Set<string> {
  return new Set([APP_ORIGIN, port === 80 ? `http://${appHost}` : `http://${appHost}:${port}`]);
}

/**
 * Whether a request may be answered: no Origin (a navigation or a non-browser client), the
 * origin of the host it was sent to, or one of the app's origins.
 */
export function originAccepted(origin: string, ownOrigin: string, allowed: Set<string>): boolean {
  return origin === "" || origin.toLowerCase() === ownOrigin.toLowerCase() || allowed.has(origin);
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
