// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import { markdownPieces } from "../../documents/vaultMarkdownParse";
import { renderVaultMarkdown, sanitizeVaultHtml } from "../../documents/vaultMarkdown";
import {
  changedPieces,
  createNotePreview,
  PAGE_PARSE_MAX_CHARS,
  PARSE_LIMIT_MS,
  PREVIEW_TOO_LONG_FOR_PAGE,
  PREVIEW_TOO_SLOW,
  PREVIEW_WORKER_NOT_LOADED,
  WORKER_LOAD_LIMIT_MS,
  PreviewFailure,
  WORKER_WAIT_MS,
  workerParser,
  type NotePreviewDeps,
  type PreviewWorker,
} from "./notePreview";
import type { PreviewRequest } from "./preview.worker";

describe("changedPieces", () => {
  it.each([
    { shown: [], next: ["a", "b"], range: { start: 0, shownEnd: 0, nextEnd: 2 } },
    { shown: ["a", "b", "c"], next: ["a", "b", "c"], range: { start: 3, shownEnd: 3, nextEnd: 3 } },
    { shown: ["a", "b", "c"], next: ["a", "X", "c"], range: { start: 1, shownEnd: 2, nextEnd: 2 } },
    { shown: ["a", "c"], next: ["a", "b", "c"], range: { start: 1, shownEnd: 1, nextEnd: 2 } },
    { shown: ["a", "b", "c"], next: ["a", "c"], range: { start: 1, shownEnd: 2, nextEnd: 1 } },
    { shown: ["a", "a"], next: ["a", "a", "a"], range: { start: 2, shownEnd: 2, nextEnd: 3 } },
    { shown: ["a", "b"], next: [], range: { start: 0, shownEnd: 2, nextEnd: 0 } },
  ])("$shown → $next", ({ shown, next, range }) => {
    expect(changedPieces(shown, next)).toEqual(range);
  });
});

/** A preview on a detached element whose pauses wait until the test lets them go. */
function previewOnPage(sliceMs = 1000) {
  const host = document.createElement("div");
  let clock = 0;
  const pauses: Array<() => void> = [];
  const bound: Element[] = [];
  const deps: NotePreviewDeps = {
    parse: async (text) => markdownPieces(text),
    sanitize: sanitizeVaultHtml,
    bindImages: (element) => {
      bound.push(element);
      return () => bound.splice(bound.indexOf(element), 1);
    },
    pause: () => new Promise<void>((resolve) => pauses.push(resolve)),
    // Every look at the clock finds 5 ms gone.
    now: () => (clock += 5),
    sliceMs,
  };
  const preview = createNotePreview(host, deps);
  const release = async () => {
    while (pauses.length > 0) {
      pauses.shift()!();
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
  };
  return { host, preview, pauses, bound, release };
}

const shownHtml = (host: HTMLElement) => [...host.children].map((piece) => piece.innerHTML).join("");

const note = (middle: string) => `# Title\n\nFirst part.\n\n## Middle\n\n${middle}\n\n## End\n\nLast part <script>alert(1)</script> <img src=x onerror=alert(1)>`;

describe("the note preview", () => {
  it("shows the sanitised note, then swaps in only the piece an edit changed", async () => {
    const { host, preview, bound } = previewOnPage();
    await preview.show(note("Before the edit."));
    expect(shownHtml(host)).toBe(renderVaultMarkdown(note("Before the edit.")));
    expect(host.querySelector("script, [onerror]")).toBeNull();
    const [first, middle, last] = [...host.children];
    expect(bound).toHaveLength(3);

    await preview.show(note("After the edit."));
    expect(host.textContent).toContain("After the edit.");
    expect(host.textContent).not.toContain("Before the edit.");
    expect(host.children[0]).toBe(first);
    expect(host.children[1]).not.toBe(middle);
    expect(host.children[2]).toBe(last);
    expect(bound).toHaveLength(3);
  });

  it("works a long note in slices, and a newer text takes over from one still being swapped in", async () => {
    // Each piece costs 10 ms of the fake clock against a 8 ms slice: a pause after every piece.
    const { host, preview, pauses, release } = previewOnPage(8);
    const sections = (word: string) => Array.from({ length: 6 }, (_, i) => `## Part ${i}\n\n${word} ${i}`).join("\n\n");
    const older = preview.show(sections("old"));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(pauses.length).toBe(1);
    expect(host.children.length).toBeLessThan(6);
    const newer = preview.show(sections("new"));
    await release();
    expect(await older).toBeNull();
    expect(await newer).not.toBeNull();
    expect(shownHtml(host)).toBe(renderVaultMarkdown(sections("new")));
  });

  it("clears when the text becomes shorter, and lets go of every piece when disposed", async () => {
    const { host, preview, bound } = previewOnPage();
    await preview.show(note("x"));
    await preview.show("Only this.");
    expect(host.children).toHaveLength(1);
    expect(host.textContent?.trim()).toBe("Only this.");
    preview.dispose();
    expect(bound).toHaveLength(0);
    expect(await preview.show("late")).toBeNull();
  });

  it("fails with the parse's failure and keeps what it showed, unless a newer text took over", async () => {
    const host = document.createElement("div");
    const parses: Array<{ resolve: (pieces: string[]) => void; reject: (failure: Error) => void }> = [];
    const preview = createNotePreview(host, {
      parse: () => new Promise((resolve, reject) => parses.push({ resolve, reject })),
      sanitize: sanitizeVaultHtml,
      bindImages: () => () => {},
      pause: async () => {},
      now: () => 0,
    });
    const first = preview.show("one");
    parses[0]!.resolve(["<p>one</p>"]);
    await first;
    const failed = preview.show("two");
    parses[1]!.reject(new PreviewFailure(PREVIEW_TOO_SLOW));
    await expect(failed).rejects.toThrow(PREVIEW_TOO_SLOW);
    expect(host.textContent).toBe("one");

    const older = preview.show("three");
    const newer = preview.show("four");
    parses[2]!.reject(new Error("a newer text took over"));
    expect(await older).toBeNull();
    parses[3]!.resolve(["<p>four</p>"]);
    expect(await newer).not.toBeNull();
  });
});

/** Workers that load and answer only when the test says so. */
function fakeWorkers() {
  const started: Array<PreviewWorker & { asked: PreviewRequest[]; stopped: boolean }> = [];
  const start = () => {
    const worker = {
      asked: [] as PreviewRequest[],
      stopped: false,
      onmessage: null as PreviewWorker["onmessage"],
      onerror: null as PreviewWorker["onerror"],
      postMessage(request: PreviewRequest) {
        worker.asked.push(request);
      },
      terminate() {
        worker.stopped = true;
      },
    };
    started.push(worker);
    return worker;
  };
  const answer = (worker: (typeof started)[number], index: number, reply: { pieces?: string[]; error?: string }) =>
    worker.onmessage!(new MessageEvent("message", { data: { id: worker.asked[index]!.id, ...reply } }));
  const ready = (worker: (typeof started)[number]) => worker.onmessage!(new MessageEvent("message", { data: { ready: true } }));
  return { started, start, answer, ready };
}

describe("the preview's parser", () => {
  it("answers from its worker; a parse past the limit is asked once more of a fresh worker, and fails the second time", async () => {
    vi.useFakeTimers();
    try {
      const { started, start, answer, ready } = fakeWorkers();
      const parser = workerParser(start);
      const first = parser.parse("# one");
      ready(started[0]!);
      answer(started[0]!, 0, { pieces: ["<h1>one</h1>"] });
      expect(await first).toEqual(["<h1>one</h1>"]);

      const stalled = parser.parse("hostile").catch((failure: Error) => failure);
      vi.advanceTimersByTime(PARSE_LIMIT_MS);
      expect(started[0]!.stopped).toBe(true);
      expect(started).toHaveLength(2);
      // The fresh worker is given the text once it is ready, with a limit of its own.
      vi.advanceTimersByTime(PARSE_LIMIT_MS);
      expect(started[1]!.asked).toEqual([]);
      ready(started[1]!);
      expect(started[1]!.asked.map((request) => request.text)).toEqual(["hostile"]);
      vi.advanceTimersByTime(PARSE_LIMIT_MS);
      const failure = await stalled;
      expect(failure).toBeInstanceOf(PreviewFailure);
      expect((failure as Error).message).toBe(PREVIEW_TOO_SLOW);
      expect(started[1]!.stopped).toBe(true);

      const next = parser.parse("# two");
      expect(started).toHaveLength(3);
      ready(started[2]!);
      answer(started[2]!, 0, { error: "bad" });
      await expect(next).rejects.toThrow("bad");
      parser.dispose();
      expect(started[2]!.stopped).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });

  it("a stalled parse that is asked again answers from the fresh worker", async () => {
    vi.useFakeTimers();
    try {
      const { started, start, answer, ready } = fakeWorkers();
      const parser = workerParser(start);
      const stalled = parser.parse("# once stuck");
      ready(started[0]!);
      vi.advanceTimersByTime(PARSE_LIMIT_MS);
      ready(started[1]!);
      answer(started[1]!, 0, { pieces: ["<h1>once stuck</h1>"] });
      expect(await stalled).toEqual(["<h1>once stuck</h1>"]);
      parser.dispose();
    } finally {
      vi.useRealTimers();
    }
  });

  it("times a parse from when its worker is ready; a short text parses on the page after a while, a long one waits", async () => {
    vi.useFakeTimers();
    try {
      const { started, start, answer, ready } = fakeWorkers();
      const parser = workerParser(start);
      let shortText: string[] | null = null;
      void parser.parse("# Short").then((pieces) => (shortText = pieces));
      await vi.advanceTimersByTimeAsync(WORKER_WAIT_MS - 1);
      expect(shortText).toBeNull();
      await vi.advanceTimersByTimeAsync(1);
      expect(shortText).toEqual(markdownPieces("# Short"));
      expect(started[0]!.asked).toEqual([]);

      // Until the worker is ready, short texts go to the page at once; longer ones wait for it.
      expect(await parser.parse("para")).toEqual(["<p>para</p>\n"]);
      const long = `# Long\n\n${"word ".repeat(PAGE_PARSE_MAX_CHARS / 5)}`;
      let longText: string[] | null = null;
      void parser.parse(long).then((pieces) => (longText = pieces));
      // The worker script arrives 10.5 s late: the text it is given then has the whole limit.
      await vi.advanceTimersByTimeAsync(10_500);
      expect(longText).toBeNull();
      ready(started[0]!);
      expect(started[0]!.asked.map((request) => request.text)).toEqual([long]);
      await vi.advanceTimersByTimeAsync(PARSE_LIMIT_MS - 1);
      answer(started[0]!, 0, { pieces: ["<h1>Long</h1>"] });
      await vi.advanceTimersByTimeAsync(0);
      expect(longText).toEqual(["<h1>Long</h1>"]);
      expect(started).toHaveLength(1);
      parser.dispose();
    } finally {
      vi.useRealTimers();
    }
  });

  it("fails a long text whose worker never loads, and takes the next one once the worker is ready", async () => {
    vi.useFakeTimers();
    try {
      const { started, start, answer, ready } = fakeWorkers();
      const parser = workerParser(start);
      const long = "word ".repeat(PAGE_PARSE_MAX_CHARS / 5 + 1);
      const waited = parser.parse(long).catch((failure: Error) => failure);
      await vi.advanceTimersByTimeAsync(WORKER_LOAD_LIMIT_MS);
      const failure = await waited;
      expect(failure).toBeInstanceOf(PreviewFailure);
      expect((failure as Error).message).toBe(PREVIEW_WORKER_NOT_LOADED);
      // Later long texts say so at once while the worker is overdue ...
      await expect(parser.parse(`${long}!`)).rejects.toThrow(PREVIEW_WORKER_NOT_LOADED);
      // ... and once the same worker is ready they go to it again.
      ready(started[0]!);
      const later = parser.parse(`${long}?`);
      expect(started).toHaveLength(1);
      answer(started[0]!, 0, { pieces: ["<p>later</p>"] });
      expect(await later).toEqual(["<p>later</p>"]);
      parser.dispose();
    } finally {
      vi.useRealTimers();
    }
  });

  it("gives the worker one text at a time: of those asked for meanwhile only the newest follows", async () => {
    const { started, start, answer, ready } = fakeWorkers();
    const parser = workerParser(start);
    const first = parser.parse("one");
    ready(started[0]!);
    const skipped = parser.parse("two").catch((failure: Error) => failure.message);
    const newest = parser.parse("three");
    expect(started[0]!.asked.map((request) => request.text)).toEqual(["one"]);
    expect(await skipped).toBe("a newer text took over");
    answer(started[0]!, 0, { pieces: ["<p>one</p>"] });
    expect(await first).toEqual(["<p>one</p>"]);
    expect(started[0]!.asked.map((request) => request.text)).toEqual(["one", "three"]);
    answer(started[0]!, 1, { pieces: ["<p>three</p>"] });
    expect(await newest).toEqual(["<p>three</p>"]);
    parser.dispose();
  });

  it("parses on the page when no worker starts or it fails to load, up to a length it can afford", async () => {
    const unstartable = workerParser(() => {
      throw new Error("no workers here");
    });
    expect(await unstartable.parse("# Title")).toEqual(["<h1>Title</h1>\n"]);

    const { started, start } = fakeWorkers();
    const failing = workerParser(start);
    const pending = failing.parse("# Title");
    started[0]!.onerror!(new ErrorEvent("error"));
    expect(await pending).toEqual(["<h1>Title</h1>\n"]);
    expect(await failing.parse("para")).toEqual(["<p>para</p>\n"]);
    expect(started).toHaveLength(1);
    const tooLong = await failing.parse("x".repeat(PAGE_PARSE_MAX_CHARS + 1)).catch((failure: Error) => failure);
    expect(tooLong).toBeInstanceOf(PreviewFailure);
    expect((tooLong as Error).message).toBe(PREVIEW_TOO_LONG_FOR_PAGE);
  });
});
