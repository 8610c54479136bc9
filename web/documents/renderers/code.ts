/** Source code and plain text, highlighted; JSON is re-indented when that keeps every value. */
import { createDomHandle, div } from "../domHandle";
import { languageFor } from "../codeLanguages";
import { decodeUtf8 } from "../textBytes";
import type { DocumentHandle, MountOptions } from "../viewerTypes";
import { highlightDetected, highlightInto } from "./highlight";

/**
 * The JSON re-indented with two spaces, or null when it does not parse or when re-writing it
 * would change what it says (integers beyond double precision, duplicate keys).
 */
export function prettyJson(text: string): string | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  const pretty = JSON.stringify(value, null, 2);
  return sameJsonTokens(text, pretty) ? pretty : null;
}

/** Compares the scalar tokens of two JSON texts: re-serialising kept every key and value as written. */
function sameJsonTokens(a: string, b: string): boolean {
  const tokens = (text: string) => text.match(/"(?:[^"\\]|\\.)*"|-?\d+(?:\.\d+)?(?:[eE][+-]?\d+)?|true|false|null/g) ?? [];
  const left = tokens(a);
  const right = tokens(b);
  if (left.length !== right.length) return false;
  return left.every((token, i) => token === right[i] || (token[0] !== '"' && Number(token) === Number(right[i]) && safeNumber(token)));
}

/** A number literal that a double holds without losing any of its digits. */
function safeNumber(token: string): boolean {
  if (String(Number(token)) === token) return true;
  const mantissa = token.replace(/^-/, "").replace(/[eE].*$/, "").replace(".", "");
  const significant = mantissa.replace(/^0+/, "").replace(/0+$/, "");
  return significant.length <= 15;
}

export async function mountCode(options: MountOptions): Promise<DocumentHandle> {
  let text = decodeUtf8(options.bytes);
  let language = languageFor(options.ext);
  if (options.ext === "json") {
    text = prettyJson(text) ?? text;
    language = "json";
  }
  const root = div("viewer-scroll viewer-code-scroll");
  const content = div("viewer-code");
  const pre = document.createElement("pre");
  pre.className = "hljs";
  const code = document.createElement("code");
  const html = language ? highlightInto(text, language) : highlightDetected(text);
  if (html !== null) code.innerHTML = html;
  else code.textContent = text;
  pre.append(code);
  content.append(pre);
  root.append(content);
  options.container.replaceChildren(root);
  return createDomHandle({
    root,
    content,
    format: options.ext || "text",
    initialZoom: options.zoom,
    capabilities: { outline: false },
  });
}
