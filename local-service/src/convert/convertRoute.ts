// POST /api/desktop/convert {path}: the vault file converted to PDF, answered as PDF bytes.
import { bytesReply, errorReply, type Reply } from "../http";
import { checkVaultPath } from "../vault/vaultPath";
import type { VaultStore } from "../vault/vaultStore";
import type { OfficeConverter } from "./officeToPdf";

function requestedPath(body: Buffer): string | null {
  try {
    const value: unknown = JSON.parse(body.toString("utf8"));
    const path = typeof value === "object" && value !== null ? (value as Record<string, unknown>).path : undefined;
    return typeof path === "string" ? path : null;
  } catch {
    return null;
  }
}

export async function convertToPdfReply(converter: OfficeConverter, vault: VaultStore, body: Buffer): Promise<Reply> {
  const raw = requestedPath(body);
  if (raw === null) return errorReply(400, "invalid_request", "a JSON body with a path is required");
  const checked = checkVaultPath(raw.replace(/^\/+/, ""));
  if (!checked.ok || checked.path === "") return errorReply(400, "invalid_path", checked.ok ? "path is empty" : checked.reason);
  const read = vault.read(checked.path);
  if (!read.ok) return errorReply(read.status, read.status === 404 ? "not_found" : "invalid_path", read.reason);
  const converted = await converter.convert(checked.path, read.value);
  if (!converted.ok) return errorReply(converted.status, "conversion_failed", converted.reason);
  return bytesReply(200, converted.pdf, "application/pdf", { "Cache-Control": "no-store" });
}
