// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { answerTableName, CodeCache, LONG_TABLE_ROWS, renderAskMarkdown } from "./askMarkdown";
import { serviceMediaPolicy, srcsetUrls } from "./answerSanitizer";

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

  it("marks a table of more than LONG_TABLE_ROWS rows as long, and only such a table", () => {
    const table = (rows: number) => "| a | b |\n|---|---|\n" + Array.from({ length: rows }, (_, i) => `| ${i} | x |`).join("\n");
    const long = dom(renderAskMarkdown(`${table(LONG_TABLE_ROWS + 1)}\n\nthen\n\n${table(LONG_TABLE_ROWS)}`)).querySelectorAll("table");
    expect([...long].map((t) => t.className)).toEqual(["ask-table--long", ""]);
    expect(long[0]!.querySelectorAll("tbody > tr")).toHaveLength(LONG_TABLE_ROWS + 1);
  });

  it("names each table after its column headings, through the sanitiser", () => {
    const tables = dom(renderAskMarkdown('| **Tier** | Price "USD" |\n|---|---|\n| A | 1 |\n\n|  |  |\n|---|---|\n| x | y |')).querySelectorAll("table");
    expect([...tables].map((t) => t.getAttribute("aria-label"))).toEqual(['Table: Tier, Price "USD"', "Table"]);
  });

  it.each([
    [["Tier", "`Seats`", "  "], "Table: Tier, Seats"],
    [[], "Table"],
    [Array.from({ length: 40 }, (_, i) => `Column ${i}`), /^Table: Column 0, .{80,}…$/],
  ])("answerTableName(%j)", (headings, expected) => {
    const name = answerTableName(headings);
    if (typeof expected === "string") expect(name).toBe(expected);
    else expect(name).toMatch(expected);
    expect(name.length).toBeLessThanOrEqual(120);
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
    // An in-app target inside SVG would navigate the app itself, as one in HTML would.
    ['<svg><a href="#/settings"><text>x</text></a></svg>', (r: HTMLElement) => r.querySelector("a")?.hasAttribute("href") === false],
    ['<svg><a xlink:href="notes/x.md"><text>x</text></a></svg>', (r: HTMLElement) => !r.innerHTML.includes("notes/x.md")],
    ['<svg><a href="https://example.com"><text>x</text></a></svg>', (r: HTMLElement) => r.querySelector("a")?.getAttribute("target") === "_blank"],
  ])("removes the dangerous part of %s", (markdown, safe) => {
    expect(safe(dom(renderAskMarkdown(markdown)))).toBe(true);
  });

  // Anything that would load from another host could carry vault text out in its address.
  it.each([
    ['![chart](https://evil.example/c.png?d=secret)', "https://evil.example/c.png?d=secret", "chart"],
    ['<img src="https://evil.example/a.png" alt="logo">', "https://evil.example/a.png", "logo"],
    ['<img src="/ok.png" srcset="https://evil.example/b.png 2x">', "https://evil.example/b.png", "https://evil.example/b.png"],
    ['<video src="https://evil.example/v.mp4" title="clip"></video>', "https://evil.example/v.mp4", "clip"],
    ['<video poster="https://evil.example/p.png"></video>', "https://evil.example/p.png", "https://evil.example/p.png"],
    ['<audio controls><source src="https://evil.example/s.mp3"></audio>', "https://evil.example/s.mp3", "https://evil.example/s.mp3"],
    ['<picture><source srcset="https://evil.example/w.webp"><img src="/ok.png" alt="pic"></picture>', "https://evil.example/w.webp", "https://evil.example/w.webp"],
  ])("shows remote media %s as a link instead of loading it", (markdown, url, label) => {
    const root = dom(renderAskMarkdown(markdown));
    expect(root.querySelector("img, video, audio, source, picture, image")).toBeNull();
    const link = root.querySelector("a")!;
    expect([link.getAttribute("href"), link.textContent, link.getAttribute("target")]).toEqual([url, label, "_blank"]);
  });

  it.each([
    ['<table><tr><td background="https://evil.example/t.png">x</td></tr></table>', "td", "background"],
    ['<svg><use href="https://evil.example/s.svg#a"></use></svg>', "use", "href"],
    ['<svg><image href="javascript:alert(1)"></image></svg>', "svg", "innerHTML"],
    ['<svg><image href="https://evil.example/i.svg"></image></svg>', "svg", "innerHTML"],
  ])("drops a remote load from %s", (markdown, selector, attr) => {
    const el = dom(renderAskMarkdown(markdown)).querySelector(selector);
    const value = attr === "innerHTML" ? el?.innerHTML : el?.getAttribute(attr);
    expect(value ?? "").not.toMatch(/evil|javascript/);
  });

  it("loads media from the page itself, the service's hosts and data addresses", () => {
    const root = dom(
      renderAskMarkdown('![a](/assets/a.png) ![b](http://m.localhost:8787/files/b.png) ![c](data:image/png;base64,iVBORw0KGgo=)'),
    );
    expect([...root.querySelectorAll("img")].map((i) => i.getAttribute("alt"))).toEqual(["a", "b", "c"]);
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

describe("media policy", () => {
  const policy = serviceMediaPolicy("app://localhost/index.html", ["app://localhost", "https://m.example.com"]);
  it.each([
    ["/assets/x.png", true],
    ["x.png", true],
    ["https://m.example.com/v/x.png", true],
    ["https://m.example.com:444/x.png", false],
    ["https://evil.example.com/x.png", false],
    ["//evil.example.com/x.png", false],
    ["data:image/png;base64,AAAA", true],
    ["blob:app://localhost/1", true],
    ["http://[bad", false],
  ])("%s loads: %s", (url, loadable) => {
    expect(policy.isLoadable(url)).toBe(loadable);
  });

  it("reads every address of a srcset", () => {
    expect(srcsetUrls(" a.png 1x, https://e.x/b.png 2x,c.png")).toEqual(["a.png", "https://e.x/b.png", "c.png"]);
  });
});

describe("code cache", () => {
  it("drops the oldest entries beyond its size and never stores one larger than it", () => {
    const cache = new CodeCache(100);
    cache.set("a".repeat(30), { html: "x".repeat(10), language: "t" });
    cache.set("b".repeat(30), { html: "x".repeat(10), language: "t" });
    cache.set("c".repeat(30), { html: "x".repeat(10), language: "t" });
    expect(cache.get("a".repeat(30))).toBeUndefined();
    expect(cache.get("c".repeat(30))).toBeDefined();
    expect(cache.chars).toBe(80);
    cache.set("d".repeat(200), { html: "", language: "t" });
    expect(cache.get("d".repeat(200))).toBeUndefined();
  });
});
