/**
 * Presentations and other office files: converted to PDF, then shown by the PDF renderer.
 * The conversion is the injected `convertBytesToPdf` (the desktop's own office suite, given the
 * bytes already loaded), the injected `convertToPdf` (a vault path of the PDF), or a POST to the
 * conversion endpoint on the page's own origin (the hosted page; inside the desktop shell that
 * origin serves only the app's own files).
 */
import type { DocumentHandle, MountOptions } from "../viewerTypes";
import { loadVaultBytes } from "../vaultBytes";
import { mountPdf } from "./pdf";

export const DEFAULT_CONVERT_URL = "/api/desktop/convert";

type ConversionOptions = Pick<MountOptions, "path" | "convertToPdf" | "convertBytesToPdf" | "convertUrl" | "loadBytes"> & {
  bytes?: ArrayBuffer;
};

function toArrayBuffer(bytes: ArrayBuffer | Uint8Array | null | undefined, path: string): ArrayBuffer {
  if (!bytes || bytes.byteLength === 0) throw new Error(`conversion returned no PDF for ${path}`);
  if (bytes instanceof ArrayBuffer) return bytes;
  return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer;
}

export async function requestPdfConversion(options: ConversionOptions): Promise<ArrayBuffer> {
  const loadBytes = options.loadBytes ?? loadVaultBytes;
  if (options.convertBytesToPdf) {
    const source = options.bytes ?? toArrayBuffer(await loadBytes(options.path), options.path);
    return toArrayBuffer(await options.convertBytesToPdf(new Uint8Array(source), options.path), options.path);
  }
  if (options.convertToPdf) {
    const pdfPath = await options.convertToPdf(options.path);
    if (pdfPath) return toArrayBuffer(await loadBytes(pdfPath), options.path);
  }
  const res = await fetch(options.convertUrl ?? DEFAULT_CONVERT_URL, {
    method: "POST",
    credentials: "include",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ path: options.path }),
  });
  if (!res.ok) throw new Error(`conversion failed (${res.status}) for ${options.path}`);
  if ((res.headers.get("Content-Type") ?? "").includes("application/pdf")) return res.arrayBuffer();
  const reply: unknown = await res.json();
  const pdfPath = typeof reply === "object" && reply !== null ? (reply as Record<string, unknown>).path : undefined;
  if (typeof pdfPath !== "string" || pdfPath === "") throw new Error(`conversion returned no PDF for ${options.path}`);
  return toArrayBuffer(await loadBytes(pdfPath), options.path);
}

export async function mountConverted(options: MountOptions): Promise<DocumentHandle> {
  options.onStatus("Converting to PDF…");
  const bytes = await requestPdfConversion(options);
  return mountPdf({ ...options, bytes, ext: "pdf", mime: "application/pdf" });
}
