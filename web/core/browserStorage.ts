/**
 * Browser storage (the page's local storage) with every failure swallowed.
 *
 * Reads give null when the key is absent or storage cannot be read; writes and removals
 * ignore exceptions (private mode, quota, storage disabled).
 */
import { pageWindow } from "./host";

export function localStorageOrNull(): Storage | null {
  try {
    return pageWindow()?.localStorage ?? null;
  } catch {
    return null;
  }
}

export function readStored(key: string): string | null {
  try {
    return localStorageOrNull()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeStored(key: string, value: string): void {
  try {
    localStorageOrNull()?.setItem(key, value);
  } catch {
    /* storage full or disabled: nothing to do */
  }
}

export function removeStored(key: string): void {
  try {
    localStorageOrNull()?.removeItem(key);
  } catch {
    /* storage disabled: nothing to do */
  }
}
