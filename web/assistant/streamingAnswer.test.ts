// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { createAskMarkdownBlocks, renderAskMarkdown } from "./askMarkdown";
import { finishAnswerHtml } from "./answerFinisher";
import {
  BlockScanner,
  FINISH_IN_PAGE_CHARS,
  stableBlockEnds,
  streamedView,
  StreamingAnswerRenderer,
  type AnswerPiece,
  type FinishStep,
  type ShownPiece,
} from "./streamingAnswer";

function dom(html: string): HTMLElement {
  const div = document.createElement("div");
  div.innerHTML = html;
  return div;
}

const joined = (pieces: AnswerPiece[]) => pieces.map((p) => p.html).join("");

/** Feeds the answer in steps of `step` characters; returns the pieces of each update. */
function stream(renderer: StreamingAnswerRenderer, answer: string, step: number): AnswerPiece[][] {
  const updates: AnswerPiece[][] = [];
  for (let i = step; i < answer.length + step; i += step) updates.push(renderer.render(answer.slice(0, i), false));
  return updates;
}

const longCode = "```ts\n" + Array.from({ length: 350 }, (_, i) => `const value${i} = compute(${i}, "item ${i}");`).join("\n") + "\n```\n\nAfter the code.";
const longList = Array.from({ length: 300 }, (_, i) => `- item ${i} with **bold** text`).join("\n") + "\n\nAfter the list.";
const longTable = "| n | name | note |\n|---|---|---|\n" + Array.from({ length: 300 }, (_, i) => `| ${i} | row ${i} | *x* |`).join("\n") + "\n\nAfter the table.";

/** About 20,000 characters of one block. */
function longBlock(head: string, line: (i: number) => string, tail: string): string {
  const lines: string[] = [];
  for (let i = 0, size = 0; size < 20_000; i++) size += lines[lines.push(line(i)) - 1]!.length + 1;
  return head + lines.join("\n") + tail;
}

describe("block scanner", () => {
  it("splits only at blank lines outside fences before a line at the margin", () => {
    const text = "para one\n\n```js\nlet a = 1;\n\nlet b = 2;\n```\n\n- item\n\n  continued\n\nlast";
    const ends = stableBlockEnds(text);
    const pieces = [0, ...ends].map((s, i) => text.slice(s, ends[i] ?? text.length));
    expect(pieces).toEqual(["para one\n\n", "```js\nlet a = 1;\n\nlet b = 2;\n```\n\n", "- item\n\n  continued\n\n", "last"]);
  });

  it.each([1, 3, 7, 50])("finds the same ends when fed %i characters at a time", (step) => {
    const text = "a\n\n~~~\nx\n\ny\n~~~\n\n```\n```\n\nb\n\n  c\n\nd";
    const scanner = new BlockScanner();
    const ends: number[] = [];
    for (let i = step; i < text.length + step; i += step) ends.push(...scanner.advance(text.slice(0, i)));
    expect(ends).toEqual(stableBlockEnds(text));
  });
});

describe("streaming answers", () => {
  // Shapes whose rendering depends on text beyond one block; the finished answer must read
  // exactly as the whole text rendered at once.
  it.each([
    ["reference links", "See [the guide][g] and [home].\n\nMore text.\n\n[g]: https://example.com/guide\n[home]: https://example.com"],
    ["a loose list", "- one\n\n- two\n\n- three\n\nAfter."],
    ["an ordered loose list", "1. one\n\n2. two\n\n10. ten"],
    ["an HTML comment over a blank line", "Before.\n\n<!-- hidden\n\nstill hidden -->\n\nAfter."],
    ["details with a body", "<details>\n<summary>More</summary>\n\nThe **body** text.\n\n</details>\n\nAfter."],
    ["a long code block", longCode],
    ["a long list", longList],
    ["a long table", longTable],
    ["mixed blocks", "# Title\n\nSome **bold** text.\n\n```ts\nconst x: number = 1;\n\nconsole.log(x);\n```\n\n1. one\n2. two\n\n> quote\n\nThe end."],
  ])("renders %s the same streamed as whole", { timeout: 60_000 }, (_, answer) => {
    const renderer = new StreamingAnswerRenderer();
    const updates = stream(renderer, answer, 97);
    // Finished blocks never change while the answer grows; the last group of them may only take
    // in more blocks after them.
    for (let u = 1; u < updates.length; u++) {
      const before = updates[u - 1]!.filter((p) => p.more === undefined);
      for (let b = 0; b < before.length - 1; b++) {
        const now = updates[u]![b]!.html;
        if (b < before.length - 2) expect(now).toBe(before[b]!.html);
        else expect(now.startsWith(before[b]!.html)).toBe(true);
      }
    }
    expect(joined(renderer.render(answer, true))).toBe(renderAskMarkdown(answer));
  });

  // The worker's renderer, run here: the same blocks, rendered and sanitised piece by piece.
  const inThread = createAskMarkdownBlocks();
  const mixedLong = Array.from({ length: 600 }, (_, i) =>
    i % 3 === 0 ? "```\nconst a = [1, 2];\nprint(a)\n```" : i % 3 === 1 ? `- item ${i}\n- [link](https://example.com/${i})` : `Para ${i} with *emphasis* and \`code\`.`,
  ).join("\n\n");
  it.each([
    ["reference links", "See [the guide][g] and [home].\n\nMore text.\n\n[g]: https://example.com/guide\n[home]: https://example.com"],
    ["a loose list", "- one\n\n- two\n\n- three\n\nAfter."],
    ["raw HTML that opens in one block and closes in another", "<div>\n\nInside **bold**.\n\n</div>\n\nAfter <b>open\n\nstill bold?"],
    ["a remote image and a script", "![x](https://evil.example/p.png)\n\n<script>alert(1)</script>\n\nText."],
    ["a long code block", longCode],
    ["a long list", longList],
    ["a long table", longTable],
    ["mixed blocks with code to detect", mixedLong],
  ])("finishes %s off the page thread exactly as a whole render", { timeout: 60_000 }, async (_, answer) => {
    const { htmls } = await finishAnswerHtml(answer, async (text) => inThread(text));
    expect(htmls.join("")).toBe(renderAskMarkdown(answer));
  });

  it("keeps the whole render of a long streamed answer, made off the page thread", { timeout: 60_000 }, async () => {
    const renderer = new StreamingAnswerRenderer();
    expect(mixedLong.length).toBeGreaterThan(FINISH_IN_PAGE_CHARS);
    stream(renderer, mixedLong, 331);
    expect(renderer.settled(mixedLong)).toBeNull();
    expect(renderer.streamed(mixedLong)).not.toBeNull();
    const pieces = await renderer.finish(mixedLong, async (text) => inThread(text));
    expect(pieces.length).toBeGreaterThan(1);
    expect(joined(pieces)).toBe(renderAskMarkdown(mixedLong));
    expect(renderer.settled(mixedLong)).toBe(pieces);
  });

  it("takes in the text that came with the end as streamed, keeping what streamed before", () => {
    const renderer = new StreamingAnswerRenderer();
    // The last deltas arrive in the same update as the end of the answer.
    const cut = mixedLong.length - 700;
    const before = stream(renderer, mixedLong.slice(0, cut), 331).at(-1)!;
    expect(renderer.streamed(mixedLong)).toBeNull();
    renderer.catchUp(mixedLong);
    const after = renderer.streamed(mixedLong)!;
    expect(letters(joined(after))).toBe(letters(renderAskMarkdown(mixedLong)));
    // Finished blocks keep their pieces (and so their elements); only the open tail is new.
    const kept = before.findIndex((p, i) => after[i] !== p);
    expect(kept).toBeGreaterThanOrEqual(before.length - 2);
    // Taking in again, or text that does not extend what streamed, changes nothing.
    renderer.catchUp(mixedLong);
    expect(renderer.streamed(mixedLong)).toBe(after);
    renderer.catchUp("Another answer entirely, long enough to be finished off the page. ".repeat(300));
    expect(renderer.streamed(mixedLong)).toBe(after);
  });

  // The letters of rendered HTML: what reads the same whether rendered streamed or whole.
  const letters = (html: string) => html.replace(/<[^>]*>|&\w+;|[^A-Za-z0-9]/g, "");

  it.each([
    ["streamed", true],
    ["never streamed (shown as plain text until rendered)", false],
  ])("puts the whole render of a long %s answer in a piece at a time, every step showing all of it once", { timeout: 60_000 }, async (_, streamIt) => {
    // Ends in a long table still open when the stream ends, so what streamed differs from the whole render.
    const answer = mixedLong + "\n\n" + longBlock("| n | name | note |\n|---|---|---|\n", (i) => `| ${i} | row ${i} | *x* |`, "");
    const renderer = new StreamingAnswerRenderer();
    if (streamIt) stream(renderer, answer, 331);
    const streamed = renderer.streamed(answer);
    expect(streamed !== null).toBe(streamIt);
    const streamedKeyed = new Map(streamedView(streamed ?? []).map((p) => [p.key, p]));
    await renderer.finish(answer, async (text, cuts) => inThread(text, cuts));
    const whole = renderAskMarkdown(answer);
    const finals = renderer.settled(answer)!;
    expect(finals.length).toBeGreaterThan(3);
    // Pieces between the first and the last are laid out on their own; each starts (as does the
    // piece after it) with a block whose element has no top margin, so the spacing is unchanged.
    expect(finals.map((p) => p.boxed === true)).toEqual(finals.map((_, i) => i > 0 && i < finals.length - 1));
    for (const p of finals.slice(1)) expect(p.html).toMatch(/^<(p|pre|table|blockquote)[\s>]/);
    // The table at the end goes in in chunks, after the pieces before it.
    expect(finals[finals.length - 1]!.long?.kind).toBe("table");
    // Steps put in a few pieces at a time, together small, or a few more chunks of a long block,
    // and reach the end.
    const steps: FinishStep[] = [{ count: 0, grown: 0 }];
    for (let step = steps[0]!; step.count < finals.length || (finals[0]!.long && step.grown < finals[0]!.long.chunks.length); ) {
      const next = renderer.nextStep(answer, step);
      const growing = finals[finals.length - next.count]!.long;
      if (next.count === step.count) {
        expect(next.grown).toBeGreaterThan(step.grown);
        const added = growing!.chunks.slice(step.grown, next.grown);
        // Every row or item in moves at each step, so a list or table goes in in smaller steps than code.
        if (added.length > 1) expect(added.join("").length).toBeLessThanOrEqual(growing!.kind === "code" ? 32_000 : 16_000);
      } else {
        expect(next.count).toBeGreaterThan(step.count);
        const added = finals.slice(finals.length - next.count, finals.length - step.count);
        if (added.length > 1) expect(joined(added).length).toBeLessThanOrEqual(16_000);
        // A piece with a long block goes in on its own, a few chunks of it.
        if (added.some((p) => p.long)) expect(added.length === 1 && next.grown >= 1 && next.grown < growing!.chunks.length).toBe(true);
      }
      steps.push((step = next));
    }
    expect(steps.some((step) => step.grown > 1)).toBe(true);
    // What a piece shows: of a long block going in, only its last chunks, those in so far.
    const shownHtml = (p: ShownPiece) =>
      p.long && p.grown !== undefined ? p.long.open + p.long.chunks.slice(p.long.chunks.length - p.grown).join("") + p.long.close + p.long.after : p.html;
    for (const [s, step] of steps.entries()) {
      const view = renderer.view(answer, step)!;
      expect(view.settled).toBe(s === steps.length - 1);
      expect(new Set(view.pieces.map((p) => p.key)).size).toBe(view.pieces.length);
      if (view.settled) {
        expect(joined(view.pieces)).toBe(whole);
        expect(view.pieces.map(shownHtml).join("")).toBe(whole);
        break;
      }
      // The last `count` pieces of the whole render are in, after what comes before them.
      const applied = step.count;
      const firstIn = finals.length - applied;
      const boundary = applied === 0 ? answer.length : finals[firstIn]!.at!;
      const inAt = applied === 0 ? view.pieces.length : view.pieces.findIndex((p) => p.key === `f${firstIn}`);
      expect(view.pieces.slice(inAt).map((p) => p.html)).toEqual(finals.slice(firstIn).map((p) => p.html));
      const streamedStart = (key: string) => streamedKeyed.get(key)?.at ?? streamedKeyed.get(key)?.from;
      const beforeCount = streamed
        ? view.pieces.findIndex((p) => !p.key.startsWith("s") || streamedStart(p.key)! >= boundary)
        : view.pieces.findIndex((p) => !p.key.startsWith("p"));
      const before = view.pieces.slice(0, beforeCount < 0 ? view.pieces.length : beforeCount);
      if (streamed) {
        // ... as it streamed, up to where they start, each streamed piece keeping its key (its element stays).
        expect(before.map((p) => p.key)).toEqual(before.map((_, i) => `s${i}`));
        for (const p of view.pieces.filter((d) => d.key.startsWith("s"))) expect(p.html).toBe(streamedKeyed.get(p.key)?.html);
        if (applied > 0) expect(streamed[before.length]!.at).toBe(boundary);
        else expect(before.length).toBe(streamed.length);
      } else {
        expect(dom(joined(before)).textContent).toBe(answer.slice(0, boundary));
      }
      // From there on, the pieces show exactly the text from where they start; a long block going
      // in shows the text from its first chunk in, below a spacer for the rest of it (a table
      // repeats its head over its rows in so far, which are read here without it).
      const after = view.pieces.slice(before.length);
      const growing = after.find((p) => p.grown !== undefined);
      expect(after.some((p) => p.spacer)).toBe(growing !== undefined);
      if (growing) {
        const long = growing.long!;
        expect(after[0]).toEqual({ html: "", key: `h${firstIn}`, spacer: true });
        expect(after[1]).toBe(growing);
        const from = long.chunkEnds[long.chunks.length - growing.grown! - 1]!;
        const shown = shownHtml(growing).slice(long.open.length) + joined(after.slice(2));
        expect(letters(shown)).toBe(letters(renderAskMarkdown(answer.slice(from))));
        // The spacer stands for what the block replaces among the pieces shown the step before.
        const previous = steps[s - 1]!;
        if (previous.count < step.count) {
          const cover = renderer.coverOf(answer, previous, step.count)!;
          const shownBefore = renderer.view(answer, previous)!.pieces;
          expect(cover.spacer).toBe(`h${firstIn}`);
          expect(letters(shownBefore.slice(cover.first, cover.last + 1).map((p) => p.html).join(""))).toBe(letters(renderAskMarkdown(answer.slice(boundary))));
        }
      } else if (applied > 0) {
        expect(letters(joined(after))).toBe(letters(renderAskMarkdown(answer.slice(boundary))));
      }
    }
  });

  it("puts the whole render in at once when the pieces cannot be placed in the text", { timeout: 60_000 }, async () => {
    // The Markdown reader rewrites these line ends, so where its blocks start is not known.
    const answer = (mixedLong + "\n\n" + longBlock("| n | name | note |\n|---|---|---|\n", (i) => `| ${i} | row ${i} | *x* |`, "")).replace(/\n/g, "\r\n");
    const renderer = new StreamingAnswerRenderer();
    stream(renderer, answer, 331);
    await renderer.finish(answer, async (text, cuts) => inThread(text, cuts));
    const view = renderer.view(answer, { count: 0, grown: 0 })!;
    expect(view.settled).toBe(true);
    expect(joined(view.pieces)).toBe(renderAskMarkdown(answer));
  });

  it("finishes in the page when the render off the page fails", async () => {
    const renderer = new StreamingAnswerRenderer();
    const answer = longList;
    const pieces = await renderer.finish(answer, () => Promise.reject(new Error("worker gone")));
    expect(joined(pieces)).toBe(renderAskMarkdown(answer));
  });

  it("renders an answer that never streamed whole", () => {
    const answer = "[a][r]\n\n[r]: https://example.com";
    expect(new StreamingAnswerRenderer().render(answer, true)).toEqual([{ html: renderAskMarkdown(answer) }]);
  });

  it.each([
    ["code block", longBlock("```ts\n", (i) => `const value${i} = compute(${i}, "item ${i}");`, "\n```")],
    ["list", longBlock("", (i) => `- item ${i} with **bold** text`, "")],
    ["table", longBlock("| n | name | note |\n|---|---|---|\n", (i) => `| ${i} | row ${i} | *x* |`, "")],
  ])("keeps the work on a long %s linear in its length, showing every character as it arrives", { timeout: 60_000 }, (_, answer) => {
    const renderer = new StreamingAnswerRenderer();
    const step = 120;
    const letters = (text: string) => text.replace(/<[^>]*>|&\w+;|[^A-Za-z0-9]/g, "");
    let mostPerUpdate = 0;
    for (let i = step; i < answer.length + step; i += step) {
      const text = answer.slice(0, i);
      const before = renderer.renderedChars;
      const shown = letters(joined(renderer.render(text, false)));
      mostPerUpdate = Math.max(mostPerUpdate, renderer.renderedChars - before);
      // The newest line is on screen.
      expect(shown.endsWith(letters(text.slice(text.lastIndexOf("\n") + 1)))).toBe(true);
    }
    // An update renders at most the short-block size and a piece or two, however long the block
    // has grown (rendering the whole open block would reach its full 20,000 characters).
    expect(mostPerUpdate).toBeLessThan(7000);
  });

  it.each([
    ["code block", longCode, "pre.ask-code > code.language-ts"],
    ["table", longTable, "table > tbody > tr"],
    ["list", longList, "ul > li"],
  ])("goes on with a long %s in pieces of the same kind", { timeout: 60_000 }, (_, answer, selector) => {
    const renderer = new StreamingAnswerRenderer();
    const updates = stream(renderer, answer.slice(0, answer.lastIndexOf("\n\n")), 500);
    const pieces = updates[updates.length - 1]!;
    expect(pieces.filter((p) => p.more).length).toBeGreaterThan(0);
    expect(pieces.every((p) => dom(p.html).querySelector(selector) !== null)).toBe(true);
    // A continued table repeats no header.
    expect(pieces.filter((p) => p.more).some((p) => dom(p.html).querySelector("thead") !== null)).toBe(false);
  });

  it.each([
    ["code block", longCode, "pre.ask-code > code.language-ts"],
    ["table", longTable, "table > tbody > tr"],
    ["list", longList, "ul > li"],
  ])("paces a long %s that arrives faster than it renders, showing the rest as it came", { timeout: 60_000 }, (_, answer, selector) => {
    // A clock where every rendered piece takes the whole budget: one piece is rendered per update.
    let time = 0;
    const paced = new StreamingAnswerRenderer({ budgetMs: 5, now: () => (time += 5) });
    const unpaced = new StreamingAnswerRenderer();
    const arrived = answer.slice(0, answer.lastIndexOf("\n\n"));
    const text = (n: number) => arrived.slice(0, n);
    // Its start, then all the rest at once.
    paced.render(text(2500), false);
    unpaced.render(text(2500), false);
    const at = (p: AnswerPiece) => p.at ?? p.from;
    const burst = paced.render(arrived, false);
    const rendered = burst.filter((p) => dom(p.html).querySelector(selector) !== null);
    const plain = burst.slice(rendered.length);
    // Two pieces of rendered text (the one left from the start, one new); the rest is plain, in
    // pieces of the same bounds, in order, reading as the text itself.
    expect(rendered.length).toBeLessThanOrEqual(3);
    expect(plain.length).toBeGreaterThan(1);
    expect(plain.map((p) => at(p)!)).toEqual([...plain.map((p) => at(p)!)].sort((a, b) => a - b));
    expect(plain.map((p) => dom(p.html).textContent).join("")).toBe(arrived.slice(at(plain[0]!)!));
    // A plain piece is made once: the next update keeps it while its turn has not come.
    const next = paced.render(arrived, false);
    expect(next.at(-2)).toBe(burst.at(-2));
    expect(next.filter((p) => dom(p.html).querySelector(selector) !== null).length).toBe(rendered.length + 1);
    // Updates with nothing new render the rest, a piece each, and end as unpaced rendering does.
    let last = next;
    for (let i = 0; i < 200 && last.some((p) => dom(p.html).querySelector(selector) === null); i++) last = paced.render(arrived, false);
    expect(joined(last)).toBe(joined(unpaced.render(arrived, false)));
  });

  it("paces finished blocks that arrive faster than they render, each shown piece starting a block", { timeout: 60_000 }, async () => {
    let time = 0;
    const renderer = new StreamingAnswerRenderer({ budgetMs: 5, now: () => (time += 5) });
    const ends = new Set(stableBlockEnds(mixedLong));
    const burst = renderer.render(mixedLong, false);
    const plain = burst.filter((p) => p.html.includes("ask-md__more"));
    expect(plain.length).toBeGreaterThan(3);
    // Finished blocks are rendered in bounded batches, one per update here.
    expect(plain[0]!.at).toBeLessThanOrEqual(4000);
    expect(plain.every((p) => ends.has(p.at!))).toBe(true);
    expect(burst.slice(burst.indexOf(plain[0]!)).map((p) => dom(p.html).textContent).join("")).toBe(mixedLong.slice(plain[0]!.at));
    // The whole render of the answer ended meanwhile takes the place of what was shown, a step at a time.
    expect(renderer.streamed(mixedLong)).toBe(burst);
    await renderer.finish(mixedLong, async (text, cuts) => inThread(text, cuts));
    let step: FinishStep = { count: 0, grown: 0 };
    const seen: number[] = [];
    for (let i = 0; i < 500; i++) {
      const view = renderer.view(mixedLong, step)!;
      seen.push(view.pieces.length);
      if (view.settled) {
        expect(joined(view.pieces)).toBe(renderAskMarkdown(mixedLong));
        break;
      }
      step = renderer.nextStep(mixedLong, step);
    }
    expect(seen.length).toBeGreaterThan(2);
    // Updates with nothing new render the rest and end with no text shown as it came.
    const more = new StreamingAnswerRenderer({ budgetMs: 5, now: () => (time += 5) });
    let last = more.render(mixedLong.slice(0, 30_000), false);
    let kept = 0;
    for (let i = 0; i < 100 && last.some((p) => p.html.includes("ask-md__more")); i++) {
      const before = new Map(last.filter((p) => p.html.includes("ask-md__more")).map((p) => [p.at, p]));
      last = more.render(mixedLong.slice(0, 30_000), false);
      // A text shown as it came that is still shown is the same piece, not made (and sanitised) again.
      for (const p of last) if (before.has(p.at) && p.html.includes("ask-md__more")) kept += p === before.get(p.at) ? 1 : 0;
    }
    expect(kept).toBeGreaterThan(10);
    expect(last.some((p) => p.html.includes("ask-md__more"))).toBe(false);
    expect(letters(joined(last))).toBe(letters(renderAskMarkdown(mixedLong.slice(0, 30_000))));
  });

  it("keeps the streamed pieces when the finished answer reads the same", () => {
    const renderer = new StreamingAnswerRenderer();
    const answer = "One.\n\nTwo.\n\nThree.";
    const streamed = renderer.render(answer, false);
    expect(renderer.render(answer, true)).toBe(streamed);
  });

  it("starts over when the text is replaced rather than extended", () => {
    const renderer = new StreamingAnswerRenderer();
    renderer.render("first answer\n\nmore", false);
    expect(dom(joined(renderer.render("other", false))).textContent?.trim()).toBe("other");
  });
});
