// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { renderAskMarkdown, stableBlockEnds, StreamingAnswerRenderer } from "./askMarkdown";

function dom(html: string): HTMLElement {
  const div = document.createElement("div");
  div.innerHTML = html;
  return div;
}

describe("renderAskMarkdown", () => {
  it("highlights a fenced block in its named language", () => {
    const code = dom(renderAskMarkdown("```python\ndef f():\n    return 1\n```")).querySelector("pre.ask-code > code")!;
    expect(code.className).toBe("hljs language-python");
    expect(code.querySelector(".hljs-keyword")?.textContent).toBe("def");
  });

  it("detects the language of an unnamed block, and labels an unknown name by detection", () => {
    const html = renderAskMarkdown("```\n<div class=\"a\">x</div>\n```\n\n```nosuchlang\nplain words here\n```");
    const codes = [...dom(html).querySelectorAll("pre.ask-code > code")];
    expect(codes).toHaveLength(2);
    expect(codes.every((c) => /^hljs language-[\w-]+$/.test(c.className))).toBe(true);
    const sql = dom(renderAskMarkdown("```\nSELECT id, name FROM users WHERE active = 1 ORDER BY name;\n```")).querySelector("code")!;
    expect(sql.className).toBe("hljs language-sql");
  });

  it("keeps single line breaks and renders GitHub tables", () => {
    const root = dom(renderAskMarkdown("one\ntwo\n\n| a | b |\n|---|---|\n| 1 | 2 |"));
    expect(root.querySelector("br")).toBeNull();
    expect(root.querySelectorAll("td")).toHaveLength(2);
  });

  it.each([
    ['<img src="x" onerror="alert(1)">', (r: HTMLElement) => r.querySelector("img")?.getAttribute("onerror") == null],
    ["<script>alert(1)</script>", (r: HTMLElement) => r.querySelector("script") === null],
    ["[click](javascript:alert(1))", (r: HTMLElement) => !r.innerHTML.includes("javascript:")],
    ['<a href="javascript:alert(1)">x</a>', (r: HTMLElement) => !r.innerHTML.includes("javascript:")],
    ['<form action="https://evil"><input name="p"><button>go</button></form>', (r: HTMLElement) => r.querySelector("form,input,button") === null],
    ["<style>body{display:none}</style>text", (r: HTMLElement) => r.querySelector("style") === null],
    ['<p style="position:fixed">x</p>', (r: HTMLElement) => r.querySelector("[style]") === null],
    ['<iframe src="https://evil"></iframe>', (r: HTMLElement) => r.querySelector("iframe") === null],
    ['<svg><a href="javascript:alert(1)"><text>x</text></a></svg>', (r: HTMLElement) => !r.innerHTML.includes("javascript:")],
  ])("removes the dangerous part of %s", (markdown, safe) => {
    expect(safe(dom(renderAskMarkdown(markdown)))).toBe(true);
  });

  it("opens web and mail links outside the app and strips other targets", () => {
    const root = dom(renderAskMarkdown("[a](https://example.com) [b](mailto:x@example.com) [c](http://e.org) [d](notes/x.md) [e](#top)"));
    const links = [...root.querySelectorAll("a")];
    expect(links.map((a) => [a.getAttribute("href"), a.getAttribute("target"), a.getAttribute("rel")])).toEqual([
      ["https://example.com", "_blank", "noopener noreferrer"],
      ["mailto:x@example.com", "_blank", "noopener noreferrer"],
      ["http://e.org", "_blank", "noopener noreferrer"],
      [null, null, null],
      [null, null, null],
    ]);
  });

  it("treats an absent text as empty", () => {
    expect(renderAskMarkdown(undefined)).toBe("");
    expect(renderAskMarkdown(null)).toBe("");
  });
});

describe("streaming answers", () => {
  it("splits only at blank lines outside fences before a line at the margin", () => {
    const text = "para one\n\n```js\nlet a = 1;\n\nlet b = 2;\n```\n\n- item\n\n  continued\n\nlast";
    const ends = stableBlockEnds(text);
    const pieces = [0, ...ends].map((s, i) => text.slice(s, ends[i] ?? text.length));
    expect(pieces).toEqual(["para one\n\n", "```js\nlet a = 1;\n\nlet b = 2;\n```\n\n", "- item\n\n  continued\n\n", "last"]);
  });

  it("renders a growing answer the same as a whole one, reusing finished blocks", () => {
    const answer = "# Title\n\nSome **bold** text.\n\n```ts\nconst x: number = 1;\n\nconsole.log(x);\n```\n\n1. one\n2. two\n\nThe end.";
    const renderer = new StreamingAnswerRenderer();
    let previous: string[] = [];
    for (let i = 1; i <= answer.length; i += 7) {
      const blocks = renderer.render(answer.slice(0, i), false);
      // Finished blocks never change while the answer grows.
      for (let b = 0; b < previous.length - 1; b++) expect(blocks[b]).toBe(previous[b]);
      previous = blocks;
    }
    const streamed = renderer.render(answer, false).join("");
    const whole = renderAskMarkdown(answer);
    expect(dom(streamed).textContent).toBe(dom(whole).textContent);
    const done = renderer.render(answer, true);
    expect(done.slice(0, -1)).toEqual(previous.slice(0, -1));
    expect(dom(done.join("")).textContent).toBe(dom(whole).textContent);
    expect(dom(done.join("")).querySelector("code.language-ts .hljs-keyword")).not.toBeNull();
    expect(new StreamingAnswerRenderer().render(answer, true)).toEqual([whole]);
  });

  it("starts over when the text is replaced rather than extended", () => {
    const renderer = new StreamingAnswerRenderer();
    renderer.render("first answer\n\nmore", false);
    expect(dom(renderer.render("other", false).join("")).textContent?.trim()).toBe("other");
  });
});
