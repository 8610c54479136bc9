// The identity provider's issued grants on disk, so tokens handed out before a restart stay
// valid (and rotated-away refresh tokens stay refused) as they would with a real provider.
import { mkdirSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { dirname } from "node:path";
import type { GrantSnapshot, TokenGrant } from "./identityProvider";

const MAX_FILE_BYTES = 4 * 1024 * 1024;
const MAX_ENTRIES = 10_000;

const isText = (value: unknown): value is string => typeof value === "string" && value.length > 0 && value.length <= 512;

function grantFromJson(value: unknown): TokenGrant | null {
  if (typeof value !== "object" || value === null) return null;
  const { grantId, principal, expiresAt } = value as Record<string, unknown>;
  if (!isText(grantId) || typeof expiresAt !== "number" || !Number.isFinite(expiresAt)) return null;
  if (typeof principal !== "object" || principal === null) return null;
  const { userId, orgIds } = principal as Record<string, unknown>;
  if (!isText(userId) || !Array.isArray(orgIds) || orgIds.length > 100 || !orgIds.every(isText)) return null;
  return { grantId, expiresAt, principal: { userId, orgIds: [...orgIds] } };
}

function pairs<T>(value: unknown, parse: (entry: unknown) => T | null): Array<[string, T]> | null {
  if (!Array.isArray(value) || value.length > MAX_ENTRIES) return null;
  const out: Array<[string, T]> = [];
  for (const entry of value) {
    if (!Array.isArray(entry) || entry.length !== 2 || !isText(entry[0])) return null;
    const parsed = parse(entry[1]);
    if (parsed === null) return null;
    out.push([entry[0], parsed]);
  }
  return out;
}

/** The grants in `text`, or null when it is not a grant file this service wrote. */
export function grantsFromJson(text: string): GrantSnapshot | null {
  let data: unknown;
  try {
    data = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof data !== "object" || data === null) return null;
  const record = data as Record<string, unknown>;
  const access = pairs(record.access, grantFromJson);
  const refresh = pairs(record.refresh, grantFromJson);
  const retired = pairs(record.retired, (v) => (isText(v) ? v : null));
  if (!access || !refresh || !retired) return null;
  return { access, refresh, retired };
}

/** Reads the grant file; an absent file is no grants, an unreadable one is reported and ignored. */
export function readGrantFile(path: string, warn: (message: string) => void): GrantSnapshot | null {
  let text: string;
  try {
    const bytes = readFileSync(path);
    if (bytes.length > MAX_FILE_BYTES) {
      warn(`${path} is larger than expected; starting without earlier sign-ins`);
      return null;
    }
    text = bytes.toString("utf8");
  } catch (err) {
    if ((err as NodeJS.ErrnoException).code !== "ENOENT") warn(`${path} could not be read; starting without earlier sign-ins`);
    return null;
  }
  const grants = grantsFromJson(text);
  if (!grants) warn(`${path} is not a grant file; starting without earlier sign-ins`);
  return grants;
}

/** Replaces the grant file in one step (readable by its owner only: it holds live tokens). */
export function writeGrantFile(path: string, grants: GrantSnapshot): void {
  mkdirSync(dirname(path), { recursive: true, mode: 0o700 });
  const partial = `${path}.${process.pid}.partial`;
  writeFileSync(partial, JSON.stringify(grants), { mode: 0o600 });
  renameSync(partial, path);
}
