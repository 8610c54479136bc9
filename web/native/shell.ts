/** Page side of the shell plugin: open a URL with the desktop's default handler. */
import { invoke } from "./core";

export async function open(path: string): Promise<void> {
  await invoke("plugin:shell|open", { path });
}
