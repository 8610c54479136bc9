/**
 * Office documents converted to PDF by the desktop shell's own office suite.
 *
 * The bytes the viewer already holds are staged as a file in the application's cache directory
 * (named by their SHA-256, so the same document is staged once), `convert_to_pdf` turns that
 * file into a PDF in its content-addressed cache, and the PDF's bytes come back through the
 * shell's local-file route once `allow_file` has let this page read it.
 */
import { invoke } from "./core";
import { fetchFile, writeFile } from "./fs";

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
    await writeFile(input, bytes);
    const pdfPath = await invoke("convert_to_pdf", { path: input });
    if (typeof pdfPath !== "string" || pdfPath === "") throw new Error("the conversion gave no PDF");
    await invoke("allow_file", { path: pdfPath });
    return await fetchFile(pdfPath);
  } catch (failure) {
    throw new Error(`Could not convert ${path} to PDF: ${textOf(failure)}`);
  }
}
