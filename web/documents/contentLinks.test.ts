// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import { bindContentLinks, classifyLink, findAnchorTarget, type LinkTarget } from "./contentLinks";

describe("classifyLink inside notes/plan/week.md", () => {
  it.each<[string, LinkTarget]>([
    ["https://example.org/a", { kind: "web", url: "https://example.org/a" }],
    ["mailto:a@b.c", { kind: "web", url: "mailto:a@b.c" }],
    ["#next-steps", { kind: "anchor", id: "next-steps" }],
    ["#", { kind: "none" }],
    ["vault://reports/q3.md", { kind: "vault", path: "reports/q3.md" }],
    ["other.md", { kind: "relative", path: "notes/plan/other.md", section: undefined }],
    ["./sub/a%20b.md#intro", { kind: "relative", path: "notes/plan/sub/a b.md", section: "intro" }],
    ["../../docs/x.pdf?v=1", { kind: "relative", path: "docs/x.pdf", section: undefined }],
    ["/docs/root.md", { kind: "relative", path: "docs/root.md", section: undefined }],
    ["../../../escape.md", { kind: "none" }],
    ["?q=1#top", { kind: "anchor", id: "top" }],
    ["//evil.example/x", { kind: "none" }],
    ["javascript:alert(1)", { kind: "none" }],
    ["tel:123", { kind: "none" }],
  ])("%s", (href, expected) => {
    expect(classifyLink(href, "notes/plan/week.md")).toEqual(expected);
  });
});

describe("bindContentLinks", () => {
  function setup(html: string) {
    const root = document.createElement("div");
    root.innerHTML = html;
    document.body.append(root);
    const actions = { open: vi.fn(), reveal: vi.fn(), openOutside: vi.fn() };
    const unbind = bindContentLinks(root, "notes/week.md", actions);
    const click = (selector: string) => {
      const event = new MouseEvent("click", { bubbles: true, cancelable: true });
      root.querySelector(selector)!.dispatchEvent(event);
      return event.defaultPrevented;
    };
    return { root, actions, unbind, click };
  }

  it("never lets a link navigate the page: each kind goes to its own action", () => {
    const { actions, click, unbind } = setup(
      '<a id="w" href="https://example.org" target="_blank">w</a><a id="u" href="https://example.org/x">u</a>' +
        '<a id="v" href="vault://docs/a.pdf">v</a><a id="r" href="b.md#s">r</a><a id="a" href="#h">a</a><a id="j" href="tel:1">j</a><h2>H</h2>',
    );
    expect(click("#w")).toBe(false); // a web link with a new-context target is left to the browser
    expect(click("#u")).toBe(true);
    expect(actions.openOutside).toHaveBeenCalledWith("https://example.org/x");
    expect(click("#v")).toBe(true);
    expect(actions.reveal).toHaveBeenCalledWith("docs/a.pdf");
    expect(click("#r")).toBe(true);
    expect(actions.open).toHaveBeenCalledWith("notes/b.md", "s");
    expect(click("#a")).toBe(true);
    expect(click("#j")).toBe(true);
    unbind();
    expect(click("#r")).toBe(false);
  });

  it("finds anchors by id, by name and by the heading's slug", () => {
    const root = document.createElement("div");
    root.innerHTML = '<h2 id="sec-0-x">Next steps: Q3 &amp; more</h2><a name="old"></a><p id="p1">p</p>';
    expect(findAnchorTarget(root, "p1")?.id).toBe("p1");
    expect(findAnchorTarget(root, "old")?.getAttribute("name")).toBe("old");
    expect(findAnchorTarget(root, "next-steps-q3--more")?.localName).toBe("h2");
    expect(findAnchorTarget(root, "missing")).toBeNull();
  });
});
