/**
 * Page side of the deep-link plugin.
 *
 * - `getStartUrls`: the "quelvo" URL the program was started with (as a one-element list), or null.
 * - `onNewUrls`: URLs handed over by later starts of the program; resolves with the unsubscribe.
 * Both are refused in windows without deep-link access (every window but "main").
 */
import { invoke } from "./core";
import { listen, type UnlistenFn } from "./event";

export const NEW_URL_EVENT = "deep-link://new-url";

export function getStartUrls(): Promise<string[] | null> {
  return invoke<string[] | null>("plugin:deep-link|get-current");
}

export function onNewUrls(handler: (urls: string[]) => void): Promise<UnlistenFn> {
  return listen<unknown>(NEW_URL_EVENT, (event) => {
    if (Array.isArray(event.payload)) handler(event.payload.filter((url): url is string => typeof url === "string"));
  });
}
