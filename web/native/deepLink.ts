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

/** The texts of a list of URLs; anything but a list is null (no URL). */
export function urlsFromReply(reply: unknown): string[] | null {
  return Array.isArray(reply) ? reply.filter((url): url is string => typeof url === "string") : null;
}

export async function getStartUrls(): Promise<string[] | null> {
  return urlsFromReply(await invoke("plugin:deep-link|get-current"));
}

export function onNewUrls(handler: (urls: string[]) => void): Promise<UnlistenFn> {
  return listen<unknown>(NEW_URL_EVENT, (event) => {
    const urls = urlsFromReply(event.payload);
    if (urls) handler(urls);
  });
}
