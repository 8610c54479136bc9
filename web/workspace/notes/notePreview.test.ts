// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import { markdownPieces } from "../../documents/vaultMarkdownParse";
import { renderVaultMarkdown, sanitizeVaultHtml } from "../../documents/vaultMarkdown";
import { changedPieces, createNotePreview, PARSE_LIMIT_MS, workerParser, type NotePreviewDeps, type PreviewWorker } from "./notePreview";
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
});

/** Workers that answer only when the test says so. */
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
  return { started, start, answer };
}

describe("the preview's parser", () => {
  it("answers from its worker; a parse past the limit stops that worker, and the next text gets a fresh one", async () => {
    vi.useFakeTimers();
    try {
      const { started, start, answer } = fakeWorkers();
      const parser = workerParser(start);
      const first = parser.parse("# one");
      answer(started[0]!, 0, { pieces: ["<h1>one</h1>"] });
      expect(await first).toEqual(["<h1>one</h1>"]);

      const stalled = parser.parse("hostile").catch((failure: Error) => failure.message);
      vi.advanceTimersByTime(PARSE_LIMIT_MS);
      expect(await stalled).toBe("preview took too long");
      expect(started[0]!.stopped).toBe(true);

      const next = parser.parse("# two");
      expect(started).toHaveLength(2);
      answer(started[1]!, 0, { error: "bad" });
      await expect(next).rejects.toThrow("bad");
      parser.dispose();
      expect(started[1]!.stopped).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });

  it("gives the worker one text at a time: of those asked for meanwhile only the newest follows", async () => {
    const { started, start, answer } = fakeWorkers();
    const parser = workerParser(start);
    const first = parser.parse("one");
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

  it("parses on the page when no worker starts or it fails to load", async () => {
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
  });
});
