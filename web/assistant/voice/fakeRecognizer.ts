/** A scripted recogniser for unit tests of the listener and dictation. */
import type { RecognitionResultEvent, Recognizer } from "./recognition";

export class ScriptedRecognizer implements Recognizer {
  static made: ScriptedRecognizer[] = [];
  static failStart = false;
  lang = "";
  interimResults = false;
  continuous = false;
  maxAlternatives = 0;
  onresult: ((event: RecognitionResultEvent) => void) | null = null;
  onerror: ((event: { error?: string }) => void) | null = null;
  onend: (() => void) | null = null;
  started = false;
  stopped = false;
  aborted = false;
  private results: Array<{ text: string; final: boolean }> = [];

  constructor() {
    ScriptedRecognizer.made.push(this);
  }

  static reset(): void {
    ScriptedRecognizer.made = [];
    ScriptedRecognizer.failStart = false;
  }

  static last(): ScriptedRecognizer {
    const rec = ScriptedRecognizer.made[ScriptedRecognizer.made.length - 1];
    if (!rec) throw new Error("no recogniser made");
    return rec;
  }

  start(): void {
    if (ScriptedRecognizer.failStart) throw new Error("recognition has already started");
    this.started = true;
  }
  stop(): void {
    this.stopped = true;
  }
  abort(): void {
    this.aborted = true;
  }

  /** A result: an interim one replaces the previous interim result. */
  hear(text: string, final = true): void {
    const last = this.results[this.results.length - 1];
    let index = this.results.length;
    if (last && !last.final) index -= 1;
    this.results[index] = { text, final };
    const results = this.results.map((r) => Object.assign([{ transcript: r.text }], { isFinal: r.final }));
    this.onresult?.({ resultIndex: index, results });
  }

  fail(error: string): void {
    this.onerror?.({ error });
  }

  end(): void {
    this.onend?.();
  }
}
