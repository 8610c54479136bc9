/**
 * Speech output of Markdown answers. There is one queue for the whole page: every `speak`
 * first cancels what is playing, so the Ask view and the sidebar interrupt each other.
 */
import { recognitionLanguage } from "./recognition";

/** Markdown reduced to the words worth reading aloud. */
export function stripMarkdownForSpeech(markdown: string): string {
  return markdown
    .replace(/```[\s\S]*?```/g, " code block ")
    .replace(/`([^`]+)`/g, "$1")
    .replace(/!\[[^\]]*\]\([^)]*\)/g, "")
    .replace(/\[([^\]]+)\]\([^)]*\)/g, "$1")
    .replace(/^#{1,6}\s+/gm, "")
    .replace(/[*_~>]/g, "")
    .replace(/^\s*[-•]\s+/gm, "")
    .replace(/\s+/g, " ")
    .trim();
}

/** The spoken rate: a positive number kept within 0.5..2, anything else 1. */
export function clampSpeechRate(rate: unknown): number {
  if (typeof rate !== "number" || !Number.isFinite(rate) || rate <= 0) return 1;
  return Math.min(2, Math.max(0.5, rate));
}

export interface SpeakOptions {
  rate?: number;
  onStart?: () => void;
  onBoundary?: () => void;
  /** Called once: at once when nothing is spoken, else when the speech ends or fails. */
  onEnd?: () => void;
}

function synthesis(): SpeechSynthesis | null {
  try {
    return (globalThis as { speechSynthesis?: SpeechSynthesis }).speechSynthesis ?? null;
  } catch {
    return null;
  }
}

export function speechOutputAvailable(): boolean {
  return synthesis() !== null && typeof (globalThis as { SpeechSynthesisUtterance?: unknown }).SpeechSynthesisUtterance === "function";
}

export function speak(markdown: string, options: SpeakOptions = {}): void {
  let ended = false;
  const end = () => {
    if (ended) return;
    ended = true;
    options.onEnd?.();
  };
  const out = synthesis();
  if (!out || !speechOutputAvailable()) return end();
  const text = stripMarkdownForSpeech(markdown);
  if (text === "") return end();
  try {
    out.cancel();
    const utterance = new SpeechSynthesisUtterance(text);
    utterance.lang = recognitionLanguage();
    utterance.pitch = 1;
    utterance.rate = clampSpeechRate(options.rate);
    utterance.onstart = () => options.onStart?.();
    utterance.onboundary = (event) => {
      if (event.name === undefined || event.name === "" || event.name === "word") options.onBoundary?.();
    };
    utterance.onend = end;
    utterance.onerror = end;
    out.speak(utterance);
  } catch {
    end();
  }
}

export function stopSpeaking(): void {
  try {
    synthesis()?.cancel();
  } catch {
    /* nothing is speaking */
  }
}
