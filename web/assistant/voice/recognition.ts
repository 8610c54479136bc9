/**
 * Browser speech recognition: the constructor lookup, availability, and `SpeechListener`,
 * which listens to one utterance at a time.
 *
 * Every recogniser a listener opens gets its own generation; events of a recogniser that was
 * replaced or aborted are dropped, so a late "end" or "result" never reaches the handlers of a
 * newer utterance.
 */

/** The part of a recognition result the kit reads. */
export interface RecognitionAlternative {
  transcript?: string;
}

export interface RecognitionResult {
  readonly isFinal: boolean;
  readonly length: number;
  readonly [index: number]: RecognitionAlternative | undefined;
}

export interface RecognitionResultList {
  readonly length: number;
  readonly [index: number]: RecognitionResult | undefined;
}

export interface RecognitionResultEvent {
  resultIndex: number;
  results: RecognitionResultList;
}

export interface RecognitionErrorEvent {
  error?: string;
}

/** The browser recogniser, as far as the kit uses it. */
export interface Recognizer {
  lang: string;
  interimResults: boolean;
  continuous: boolean;
  maxAlternatives: number;
  onresult: ((event: RecognitionResultEvent) => void) | null;
  onerror: ((event: RecognitionErrorEvent) => void) | null;
  onend: (() => void) | null;
  start(): void;
  stop(): void;
  abort(): void;
}

export type RecognizerConstructor = new () => Recognizer;

interface RecognitionWindow {
  SpeechRecognition?: RecognizerConstructor;
  webkitSpeechRecognition?: RecognizerConstructor;
}

/** The page's recognition constructor, standard or prefixed; null without one (or without a window). */
export function recognitionConstructor(): RecognizerConstructor | null {
  if (typeof window === "undefined") return null;
  const w = window as unknown as RecognitionWindow;
  return w.SpeechRecognition ?? w.webkitSpeechRecognition ?? null;
}

/** True when the page can recognise speech itself. */
export function speechRecognitionAvailable(): boolean {
  return recognitionConstructor() !== null;
}

/** Continuous dictation needs the same constructor. */
export const dictationAvailable = speechRecognitionAvailable;

/** The recognition language: the page's language, else US English. */
export function recognitionLanguage(): string {
  const lang = typeof navigator !== "undefined" ? navigator.language : "";
  return lang || "en-US";
}

/** The final and interim texts of the results from the event's index on (first alternatives). */
export function splitResults(event: RecognitionResultEvent): { final: string; interim: string } {
  let final = "";
  let interim = "";
  const results = event.results;
  for (let i = Math.max(0, event.resultIndex | 0); i < results.length; i++) {
    const result = results[i];
    if (!result) continue;
    const text = result[0]?.transcript ?? "";
    if (result.isFinal) final += text;
    else interim += text;
  }
  return { final, interim };
}

/** Error names that are part of normal use and never reported. */
const quietErrors = new Set(["aborted", "no-speech"]);

export interface ListenerHandlers {
  onPartial?: (text: string) => void;
  onFinal?: (text: string) => void;
  onError?: (error: string) => void;
  onEnd?: () => void;
}

function errorText(err: unknown): string {
  return err instanceof Error ? err.message || err.name : String(err);
}

/** One utterance per `start`; the caller starts again for the next. */
export class SpeechListener {
  rec: Recognizer | null = null;
  active = false;
  finalText = "";
  private generation = 0;

  constructor(private readonly makeRecognizer: () => RecognizerConstructor | null = recognitionConstructor) {}

  get listening(): boolean {
    return this.active;
  }

  start(handlers: ListenerHandlers = {}): boolean {
    const Ctor = this.makeRecognizer();
    if (!Ctor) {
      handlers.onError?.("unsupported");
      return false;
    }
    // A recogniser still open from an earlier start is superseded: its events are dropped.
    const previous = this.rec;
    const generation = ++this.generation;
    const current = () => generation === this.generation;
    if (previous) {
      try {
        previous.abort();
      } catch {
        /* already ended */
      }
    }
    try {
      const rec = new Ctor();
      rec.lang = recognitionLanguage();
      rec.interimResults = true;
      rec.continuous = false;
      rec.maxAlternatives = 1;
      this.finalText = "";
      rec.onresult = (event) => {
        if (!current()) return;
        const { final, interim } = splitResults(event);
        if (interim !== "") handlers.onPartial?.(interim.trim());
        if (final !== "") {
          this.finalText += final;
          handlers.onPartial?.(this.finalText.trim());
        }
      };
      rec.onerror = (event) => {
        if (!current()) return;
        const name = event?.error || "error";
        if (!quietErrors.has(name)) handlers.onError?.(name);
      };
      rec.onend = () => {
        if (!current()) return;
        this.active = false;
        this.rec = null;
        const text = this.finalText.trim();
        if (text !== "") handlers.onFinal?.(text);
        handlers.onEnd?.();
      };
      rec.start();
      this.rec = rec;
      this.active = true;
      return true;
    } catch (err) {
      this.generation++;
      this.rec = null;
      this.active = false;
      handlers.onError?.(errorText(err));
      return false;
    }
  }

  /** Ends the utterance; results still arrive and the end is reported. */
  stop(): void {
    try {
      this.rec?.stop();
    } catch {
      /* already ended */
    }
  }

  /** Ends at once: nothing more of this utterance reaches the handlers. */
  abort(): void {
    const rec = this.rec;
    this.generation++;
    this.rec = null;
    this.active = false;
    try {
      rec?.abort();
    } catch {
      /* already ended */
    }
  }
}
