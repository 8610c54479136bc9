/**
 * A vault path that holds no file yet: "<stem>.md", else "<stem>-2.md", "<stem>-3.md"…
 * Creating a list or saving a report never replaces a file that is already there.
 */
import { apiGetRaw, ApiError } from "../../core/api";
import { firstFreeVaultPath } from "../../core/conflictCopies";
import { vaultFileUrl } from "../../documents/vaultBytes";

/** Whether a file is at `path`: a 404 means no; any other failure is passed on, so nothing is written blind. */
export async function vaultFileExists(path: string): Promise<boolean> {
  try {
    const res = await apiGetRaw(vaultFileUrl(path));
    void res.body?.cancel();
    return true;
  } catch (error) {
    if (error instanceof ApiError && error.status === 404) return false;
    throw error;
  }
}

export function freshVaultPath(
  stem: string,
  extension: string,
  exists: (path: string) => Promise<boolean> = vaultFileExists,
  limit = 200,
): Promise<string> {
  return firstFreeVaultPath(stem, extension, exists, limit);
}
