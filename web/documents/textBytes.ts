/** Text helpers shared by the renderers. */

const utf8 = new TextDecoder("utf-8", { fatal: false, ignoreBOM: false });

/** UTF-8 text of the bytes: invalid sequences become U+FFFD and a leading byte-order mark is dropped. */
export function decodeUtf8(bytes: ArrayBuffer | Uint8Array): string {
  return utf8.decode(bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes));
}

export function escapeSelector(text: string): string {
  if (typeof CSS !== "undefined" && typeof CSS.escape === "function") return CSS.escape(text);
  return text.replace(/[^a-zA-Z0-9_-]/g, "\\$&");
}

export function escapeHtml(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
}
