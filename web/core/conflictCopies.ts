/**
 * Keeping both texts: when the vault file a text was meant for changed elsewhere, the person's
 * text goes to a copy beside it under a name no file has yet ("<stem>-conflict.md", then
 * "-conflict-2.md"…), and the person is told where. The editors' own writes and the outbox
 * replay both keep texts this way, with the same names and the same message.
 */
import { EndpointTable } from "./endpoints";

/** The API path of a vault file. */
export function vaultFileEndpoint(path: string): string {
  return `${EndpointTable.vaultFile}?path=${encodeURIComponent(path)}`;
}

/** Where the person's text goes when a vault file changed elsewhere: "<stem>-conflict" and the file's extension. */
export function conflictCopyStem(path: string): { stem: string; extension: string } {
  const dot = path.lastIndexOf(".");
  const slash = path.lastIndexOf("/");
  const extension = dot > slash ? path.slice(dot) : "";
  return { stem: `${extension ? path.slice(0, dot) : path}-conflict`, extension };
}

/** The text that tells the person both versions were kept. */
export function conflictText(copy: string): string {
  return `Changed elsewhere — kept both: yours is in ${copy}`;
}

/** The first of "<stem><ext>", "<stem>-2<ext>", "<stem>-3<ext>"… for which `exists` says no. */
export async function firstFreeVaultPath(
  stem: string,
  extension: string,
  exists: (path: string) => Promise<boolean>,
  limit = 200,
): Promise<string> {
  for (let n = 1; n <= limit; n++) {
    const path = n === 1 ? `${stem}${extension}` : `${stem}-${n}${extension}`;
    if (!(await exists(path))) return path;
  }
  throw new Error(`Too many files named ${stem}${extension} already`);
}
