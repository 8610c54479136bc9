/**
 * Page side of the file-system plugin: reads files the desktop shell lets this window read
 * (the application's own directories, and paths added with the `allow_file` command).
 *
 * File bytes cross the bridge as base64 text, which `readFile` decodes into a Uint8Array (and
 * `writeFile` encodes from one); a read costs about the file's own size instead of a JSON number
 * per byte. `fetchFile` reads the same files into one ArrayBuffer without their bytes crossing
 * the bridge, which large files (converted PDFs) need: the shell hands the open file to the
 * page's web process, which reads it into a buffer the page takes by a token; where that is not
 * available, the shell streams the file through the app's own origin.
 */
import { invoke } from "./core";

declare global {
  interface Window {
    /** Set by the desktop shell's web process: the bytes handed over under `token`, once; else null. */
    __QUELVO_FILE_BYTES__?: (token: string) => ArrayBuffer | null;
  }
}

/** Replaces the file at `path` with `bytes`; the shell allows this only below the application's cache directory. */
export async function writeFile(path: string, bytes: Uint8Array): Promise<void> {
  await invoke("plugin:fs|write-file", { path, data: encodeBase64(bytes) });
}

/** Standard base64 of `bytes`, with the engine's own encoder where it has one. */
export function encodeBase64(bytes: Uint8Array): string {
  const native = (bytes as Uint8Array & { toBase64?: () => string }).toBase64;
  if (native) return native.call(bytes);
  let binary = "";
  // In slices, so no call gets a huge argument list.
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

/** The bytes of the file at `path`; rejects with the shell's text (not allowed, not found, too large). */
export async function readFile(path: string): Promise<Uint8Array> {
  const reply = await invoke("plugin:fs|read-file", { path });
  if (typeof reply !== "string") throw new Error("the desktop shell answered fs:read-file without file bytes");
  return decodeBase64(reply);
}

/** Where the desktop shell serves local files, and the header that marks a read as the page's own. */
export const LOCAL_FILE_PATH = "/local-file";
export const LOCAL_FILE_HEADER = "Quelvo-Read-File";

/**
 * The bytes of the file at `path`, under the same checks as `readFile`; rejects with the shell's
 * text (not allowed, forbidden path, not found, too large), or says the file changed while it was
 * read. Desktop pages only.
 */
export async function fetchFile(path: string): Promise<Uint8Array<ArrayBuffer>> {
  const take = typeof window !== "undefined" ? window.__QUELVO_FILE_BYTES__ : undefined;
  if (typeof take === "function") return takeHandedFile(path, take);
  const url = `${LOCAL_FILE_PATH}?path=${encodeURIComponent(path)}`;
  const response = await fetch(url, { headers: { [LOCAL_FILE_HEADER]: "1" }, cache: "no-store" });
  if (!response.ok) throw new Error((await response.text()) || `cannot read ${path} (status ${response.status})`);
  const size = Number(response.headers.get("Content-Length") ?? Number.NaN);
  try {
    if (!response.body || !Number.isSafeInteger(size) || size < 0) return new Uint8Array(await response.arrayBuffer());
    return await readInto(response.body, size);
  } catch {
    // The shell ends a body early, with an error, when the file changed while it was read (or a
    // read of it failed); the engine reports that only as "Load failed".
    throw new Error(`cannot read ${path}: the file changed while it was read, or a read failed`);
  }
}

/** The shell's answer to "plugin:fs|read-file-into-page": what the page takes the bytes by. */
export interface HandedFile {
  token: string;
  size: number;
}

export function handedFileFromReply(reply: unknown): HandedFile | null {
  if (typeof reply !== "object" || reply === null) return null;
  const { token, size } = reply as Record<string, unknown>;
  if (typeof token !== "string" || token === "" || typeof size !== "number" || !Number.isSafeInteger(size) || size < 0) {
    return null;
  }
  return { token, size };
}

async function takeHandedFile(path: string, take: (token: string) => ArrayBuffer | null): Promise<Uint8Array<ArrayBuffer>> {
  let reply: unknown;
  try {
    reply = await invoke("plugin:fs|read-file-into-page", { path });
  } catch (refusal) {
    throw new Error(typeof refusal === "string" ? refusal : String(refusal));
  }
  const handed = handedFileFromReply(reply);
  const buffer = handed ? take(handed.token) : null;
  if (!handed || !(buffer instanceof ArrayBuffer) || buffer.byteLength !== handed.size) {
    throw new Error(`the desktop shell handed ${path} over without its bytes`);
  }
  return new Uint8Array(buffer);
}

/**
 * The stream's bytes, copied as they arrive into one array of the announced size, so the file is
 * held once rather than as received pieces plus their joined copy. A stream longer or shorter than
 * announced (a file that changed meanwhile) still gives exactly what arrived.
 */
export async function readInto(body: ReadableStream<Uint8Array>, size: number): Promise<Uint8Array<ArrayBuffer>> {
  let out = new Uint8Array(size);
  let at = 0;
  const reader = body.getReader();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    if (at + value.length > out.length) {
      const grown = new Uint8Array(Math.max(at + value.length, out.length * 2));
      grown.set(out.subarray(0, at));
      out = grown;
    }
    out.set(value, at);
    at += value.length;
  }
  return at === out.length ? out : out.slice(0, at);
}

const ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const SEXTETS = (() => {
  const table = new Int16Array(128).fill(-1);
  for (let i = 0; i < ALPHABET.length; i++) table[ALPHABET.charCodeAt(i)] = i;
  return table;
})();

type Base64Decoder = (text: string) => Uint8Array;
const nativeDecoder = (Uint8Array as unknown as { fromBase64?: Base64Decoder }).fromBase64;

/** Standard base64 to bytes, with the engine's own decoder where it has one. */
export function decodeBase64(text: string): Uint8Array {
  return nativeDecoder ? nativeDecoder(text) : decodeBase64Portable(text);
}

/**
 * Standard base64 (with or without "=" padding) to bytes, in one pass into one buffer.
 * Throws on characters outside the alphabet or a length no encoder produces.
 */
export function decodeBase64Portable(text: string): Uint8Array {
  let end = text.length;
  while (end > 0 && text.charCodeAt(end - 1) === 61 /* = */) end--;
  if (text.length - end > 2 || end % 4 === 1 || (text.length % 4 !== 0 && end !== text.length)) {
    throw new SyntaxError("not base64 text");
  }
  const out = new Uint8Array(Math.floor((end * 3) / 4));
  let bits = 0;
  let count = 0;
  let at = 0;
  for (let i = 0; i < end; i++) {
    const code = text.charCodeAt(i);
    const value = code < 128 ? SEXTETS[code] : -1;
    if (value < 0) throw new SyntaxError("not base64 text");
    bits = (bits << 6) | value;
    count += 6;
    if (count >= 8) {
      count -= 8;
      out[at++] = (bits >> count) & 0xff;
    }
  }
  return out;
}
