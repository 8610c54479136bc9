/**
 * Office documents converted to PDF by the desktop shell's own office suite.
 *
 * The bytes the viewer already holds are staged as a file in the application's cache directory
 * (named by their SHA-256, so the same document is staged once), `convert_to_pdf` turns that
 * file into a PDF in its content-addressed cache, and the PDF comes back through the
 * file-system plugin once `allow_file` has let this page read it.
 */
import { invoke } from "./core";

/** Standard base64 of `bytes`, in slices so no call gets a huge argument list. */
export function encodeBase64(bytes: Uint8Array): string {
  const native = (bytes as Uint8Array & { toBase64?: () => string }).toBase64;
  if (native) return native.call(bytes);
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary);
}

/** File bytes as the file-system plugin sends them: base64 text (or, from older shells, numbers). */
export function bytesFromReply(reply: unknown): Uint8Array {
  if (typeof reply === "string") {
    const binary = atob(reply);
    const out = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
    return out;
  }
  if (Array.isArray(reply) && reply.every((n) => typeof n === "number")) return Uint8Array.from(reply as number[]);
  throw new Error("the desktop shell answered without file bytes");
}

/** The staged input's name: the content's digest with the document's own extension. */
export async function stagedName(bytes: Uint8Array<ArrayBuffer>, path: string): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
  const hex = Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("");
  const ext = /\.([A-Za-z0-9]{1,8})$/.exec(path)?.[1]?.toLowerCase();
  return ext ? `${hex}.${ext}` : hex;
}

function textOf(value: unknown): string {
  return typeof value === "string" ? value : value instanceof Error ? value.message : String(value);
}

/** Converts an office document's bytes to PDF bytes with the desktop's office suite. */
export async function convertBytesInDesktop(bytes: Uint8Array<ArrayBuffer>, path: string): Promise<Uint8Array> {
  try {
    const cacheDir = await invoke("plugin:path|resolve-directory", { directory: "appCache" });
    if (typeof cacheDir !== "string" || cacheDir === "") throw new Error("the application cache directory is unknown");
    const input = `${cacheDir.replace(/\/+$/, "")}/convert-input/${await stagedName(bytes, path)}`;
    await invoke("plugin:fs|write-file", { path: input, data: encodeBase64(bytes) });
    const pdfPath = await invoke("convert_to_pdf", { path: input });
    if (typeof pdfPath !== "string" || pdfPath === "") throw new Error("the conversion gave no PDF");
    await invoke("allow_file", { path: pdfPath });
    return bytesFromReply(await invoke("plugin:fs|read-file", { path: pdfPath }));
  } catch (failure) {
    throw new Error(`Could not convert ${path} to PDF: ${textOf(failure)}`);
  }
}
