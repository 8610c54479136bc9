/** Shows a vault path in the Files view, through the hash router. */
import { navigate } from "../core/router";

export function filesRouteFor(path: string): string {
  return `/files?path=${encodeURIComponent(path.replace(/^\/+/, ""))}`;
}

export function revealInFiles(path: string): void {
  navigate(filesRouteFor(path));
}
