/** Saves a text next to a vault file under a name no file has yet, for when the file changed elsewhere. */
import { apiPutText, DEFAULT_TEXT_TYPE } from "../../core/api";
import { newMutationId } from "../../core/mutationId";
import { vaultFileUrl } from "../../documents/vaultBytes";
import { conflictCopyStem } from "./durableText";
import { freshVaultPath } from "./freshPath";

/** Resolves with the path the text was written to: `at` (a copy made a moment ago, rewritten), or a new one. */
export async function keepVaultCopy(path: string, text: string, at?: string): Promise<string> {
  const { stem, extension } = conflictCopyStem(path);
  const copy = at ?? (await freshVaultPath(stem, extension));
  await apiPutText(vaultFileUrl(copy), text, DEFAULT_TEXT_TYPE, newMutationId());
  return copy;
}
