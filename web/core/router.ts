/**
 * Hash router: the route is the URL fragment without "#" ("/home" when empty).
 *
 * - `currentRoute`: store, updated on every "hashchange".
 * - `navigate(route)`: sets the fragment (or the store directly when it is already shown).
 * - `routePath()` / `routeQuery()`: the current path and query; `pathOfRoute` / `queryOfRoute` are the pure rules.
 */
import { signal } from "@preact/signals";
import { pageWindow } from "./host";

export const HOME_ROUTE = "/home";

export function routeFromHash(hash: string): string {
  const route = hash.startsWith("#") ? hash.slice(1) : hash;
  return route === "" ? HOME_ROUTE : route;
}

/** The route's path without trailing slashes; "/home" when nothing is left. */
export function pathOfRoute(route: string): string {
  const q = route.indexOf("?");
  const path = (q < 0 ? route : route.slice(0, q)) || HOME_ROUTE;
  const trimmed = path.replace(/\/+$/, "");
  return trimmed === "" ? HOME_ROUTE : trimmed;
}

/** Query parameters between the first "?" and the next "?" (or the end). */
export function queryOfRoute(route: string): URLSearchParams {
  const q = route.indexOf("?");
  if (q < 0) return new URLSearchParams();
  const rest = route.slice(q + 1);
  const end = rest.indexOf("?");
  return new URLSearchParams(end < 0 ? rest : rest.slice(0, end));
}

function currentFragment(): string {
  const hash = pageWindow()?.location.hash ?? "";
  return hash.startsWith("#") ? hash.slice(1) : hash;
}

export const currentRoute = signal<string>(routeFromHash(currentFragment()));

pageWindow()?.addEventListener("hashchange", () => {
  currentRoute.value = routeFromHash(currentFragment());
});

export function navigate(route: string): void {
  const win = pageWindow();
  if (win && currentFragment() !== route) {
    win.location.hash = route;
    return;
  }
  currentRoute.value = route;
}

export function routePath(): string {
  return pathOfRoute(currentRoute.value);
}

export function routeQuery(): URLSearchParams {
  return queryOfRoute(currentRoute.value);
}
