// Endpoints grouped by area as tables of rows: a method, a path, and the function that
// answers. A ":param" segment of a path takes one URI-decoded segment of the request
// path; every other segment must match exactly. `routeRequest` tries the tables in order.
import type { ApiContext, ApiResult } from "./routes";
import { POD_ORG_ID } from "./sampleData";

export interface ApiRoute {
  method: string;
  path: string;
  run: (ctx: ApiContext, param: string) => ApiResult;
}

const PARAM = ":param";

function decodeSegment(segment: string): string | null {
  try {
    return decodeURIComponent(segment);
  } catch {
    return null;
  }
}

/** The parameter of `path` for the route's pattern, "" for an exact match, null when it does not match. */
export function matchRoutePath(pattern: string, path: string): string | null {
  if (!pattern.includes(PARAM)) return pattern === path ? "" : null;
  const want = pattern.split("/");
  const have = path.split("/");
  if (want.length !== have.length) return null;
  let param: string | null = null;
  for (let i = 0; i < want.length; i++) {
    if (want[i] !== PARAM) {
      if (want[i] !== have[i]) return null;
      continue;
    }
    if (have[i] === "") return null;
    param = decodeSegment(have[i]!);
    if (param === null) return null;
  }
  return param;
}

/** The answer of the first matching row of the tables; null when no row matches. */
export function routeRequest(tables: ReadonlyArray<readonly ApiRoute[]>, ctx: ApiContext): ApiResult | null {
  for (const table of tables) {
    for (const route of table) {
      if (route.method !== ctx.method) continue;
      const param = matchRoutePath(route.path, ctx.path);
      if (param !== null) return route.run(ctx, param);
    }
  }
  return null;
}

export function parseJsonBody(body: Buffer): { ok: true; value: Record<string, unknown> } | { ok: false } {
  try {
    const value: unknown = JSON.parse(body.toString("utf8"));
    return typeof value === "object" && value !== null && !Array.isArray(value) ? { ok: true, value: value as Record<string, unknown> } : { ok: false };
  } catch {
    return { ok: false };
  }
}

/** Only the sample organisation with a pod has workspace data; others get empty lists. */
export const isPodOrg = (ctx: ApiContext): boolean => ctx.org === POD_ORG_ID;
