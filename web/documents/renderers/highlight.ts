/**
 * highlight.js with every language, loaded with the renderers that need it. Detection runs
 * only on text small enough and free of NUL bytes; everything else stays plain.
 */
import hljs from "highlight.js";
import { mayAutoDetect } from "../codeLanguages";

/** Highlighted HTML in a known language, or null when the language is unknown or highlighting fails. */
export function highlightInto(code: string, language: string): string | null {
  if (!hljs.getLanguage(language)) return null;
  try {
    return hljs.highlight(code, { language, ignoreIllegals: true }).value;
  } catch {
    return null;
  }
}

/** Highlighted HTML by detection, or null when detection is not allowed for this text or fails. */
export function highlightDetected(code: string): string | null {
  if (!mayAutoDetect(code)) return null;
  try {
    return hljs.highlightAuto(code).value;
  } catch {
    return null;
  }
}
