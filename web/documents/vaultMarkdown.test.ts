// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import { bindVaultContent, renderVaultMarkdown, vaultPathOf } from "./vaultMarkdown";

function rendered(markdown: string): HTMLElement {
  const div = document.createElement("div");
  div.innerHTML = renderVaultMarkdown(markdown);
  return div;
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("renderVaultMarkdown", () => {
  it.each([
    ["a javascript link", "[x](javascript:alert(1))", "a", "href", null],
    ["a matrix link", "[x](matrix:r/room)", "a", "href", null],
    ["a vault link", "[q3](vault://reports/q3.md)", "a", "href", "vault://reports/q3.md"],
    ["a web link", "[w](https://example.org/a)", "a", "href", "https://example.org/a"],
    ["a relative link", "[r](notes/a.md)", "a", "href", "notes/a.md"],
    ["a data image", "![d](data:image/png;base64,AAAA)", "img", "src", "data:image/png;base64,AAAA"],
    ["a data link", "[d](data:text/html;base64,PHNjcmlwdD4=)", "a", "href", null],
    ["a blob link", '<a href="blob:http://x/1">b</a>', "a", "href", null],
    ["a vault image", "![v](vault://images/a.png)", "img", "src", "vault://images/a.png"],
  ])("%s", (_label, markdown, selector, attribute, expected) => {
    expect(rendered(markdown).querySelector(selector)?.getAttribute(attribute) ?? null).toBe(expected);
  });

  it("turns a single line feed inside a paragraph into a line break", () => {
    expect(rendered("one\ntwo").querySelector("p > br")).not.toBeNull();
  });

  it("removes scripts, handlers, styles and forms but keeps task checkboxes disabled", () => {
    const html = rendered(
      '<script>alert(1)</script><img src="x.png" onerror="alert(1)"><style>body{display:none}</style>' +
        '<form action="https://evil"><input name="q"><button>go</button></form>\n\n- [x] done\n',
    );
    expect(html.querySelector("script, style, form, button, input:not([type=checkbox])")).toBeNull();
    expect(html.querySelector("img")?.hasAttribute("onerror")).toBe(false);
    const box = html.querySelector("input[type=checkbox]");
    expect(box?.hasAttribute("disabled")).toBe(true);
  });

  it("opens links that name a target in a new context without an opener", () => {
    const link = rendered('<a href="https://example.org" target="_self">x</a>').querySelector("a")!;
    expect(link.getAttribute("target")).toBe("_blank");
    expect(link.getAttribute("rel")).toBe("noopener noreferrer");
  });
});

describe("vaultPathOf", () => {
  it.each([
    ["vault://reports/q3.md", "reports/q3.md"],
    ["vault://images/Caf%C3%A9%20plan.png", "images/Café plan.png"],
    ["vault://odd/100%.md", "odd/100%.md"],
  ])("%s gives %s", (reference, path) => expect(vaultPathOf(reference)).toBe(path));
});

describe("bindVaultContent", () => {
  function fakeDeps(fail: Set<string> = new Set()) {
    const pending: Array<() => void> = [];
    let n = 0;
    const deps = {
      requested: [] as string[],
      revoked: [] as string[],
      revealed: [] as string[],
      blobUrl: (path: string) => {
        deps.requested.push(path);
        return new Promise<string>((resolve, reject) => {
          pending.push(() => (fail.has(path) ? reject(new Error("api 404")) : resolve(`blob:url-${++n}`)));
        });
      },
      reveal: (path: string) => deps.revealed.push(path),
      revoke: (url: string) => deps.revoked.push(url),
      settle: async () => {
        for (const run of pending.splice(0)) run();
        await flush();
      },
    };
    return deps;
  }

  it("loads decoded vault images, marks failed ones, and revokes on cleanup", async () => {
    const el = rendered("![a](vault://images/Caf%C3%A9.png) ![b](vault://missing.png) ![c](https://x/y.png)");
    const deps = fakeDeps(new Set(["missing.png"]));
    const cleanup = bindVaultContent(el, deps);
    expect(deps.requested).toEqual(["images/Café.png", "missing.png"]);
    await deps.settle();
    const [a, b, c] = [...el.querySelectorAll("img")];
    expect(a!.getAttribute("src")).toBe("blob:url-1");
    expect(b!.getAttribute("src")).toBe("vault://missing.png");
    expect(b!.getAttribute("alt")).toBe("⚠ missing.png");
    // A remote picture is not loaded: it is a link to it.
    expect(c).toBeUndefined();
    expect(el.querySelector("a.media-link")?.getAttribute("href")).toBe("https://x/y.png");
    cleanup();
    expect(deps.revoked).toEqual(["blob:url-1"]);
  });

  it("revokes an object URL that arrives after cleanup", async () => {
    const el = rendered("![a](vault://a.png)");
    const deps = fakeDeps();
    bindVaultContent(el, deps)();
    await deps.settle();
    expect(deps.revoked).toEqual(["blob:url-1"]);
    expect(el.querySelector("img")!.getAttribute("src")).toBe("vault://a.png");
  });

  it("sends clicks on vault links to the Files view until cleaned up", () => {
    const el = rendered("[q3 **report**](vault://reports/q%203.md) [web](https://example.org)");
    document.body.append(el);
    const deps = fakeDeps();
    const cleanup = bindVaultContent(el, deps);
    const inner = el.querySelector("a strong")!;
    const click = new MouseEvent("click", { bubbles: true, cancelable: true });
    inner.dispatchEvent(click);
    expect(click.defaultPrevented).toBe(true);
    expect(deps.revealed).toEqual(["reports/q 3.md"]);
    const web = new MouseEvent("click", { bubbles: true, cancelable: true });
    el.querySelectorAll("a")[1]!.dispatchEvent(web);
    expect(web.defaultPrevented).toBe(false);
    cleanup();
    inner.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true }));
    expect(deps.revealed).toHaveLength(1);
    el.remove();
  });
});

vi.mock("../core/api", () => ({ apiGetBlobUrl: vi.fn() }));
