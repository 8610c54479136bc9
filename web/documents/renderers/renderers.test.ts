// @vitest-environment jsdom
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { MountOptions } from "../viewerTypes";
import { mountCode, prettyJson } from "./code";
import { mountCsv } from "./csv";
import { buildGridTable, createVirtualGrid, type Rows } from "./grid";
import { gridHandle } from "./gridHandle";
import { mountMarkdown } from "./markdown";
import { requestPdfConversion } from "./officeConvert";
import { imageMimeType } from "./image";
import { dropUnsafeLinks, replaceMissingPictures } from "./docx";

const VAULT = join(__dirname, "../../../local-service/vault");

function options(path: string, bytes: Uint8Array | string, extra: Partial<MountOptions> = {}): MountOptions {
  const data = typeof bytes === "string" ? new TextEncoder().encode(bytes) : bytes;
  const ext = path.slice(path.lastIndexOf(".") + 1).toLowerCase();
  return {
    container: document.createElement("div"),
    bytes: data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength) as ArrayBuffer,
    path, ext, zoom: 1, onStatus: () => undefined, ...extra,
  };
}

const vaultFile = (path: string) => new Uint8Array(readFileSync(join(VAULT, path)));

describe("grids", () => {
  it("takes the column count from the first row and numbers body rows from 2", () => {
    const table = buildGridTable(document, [["a", "b", "c"], [1, null, undefined, 4, 5], [true]], "Grid");
    expect([...table.querySelectorAll("thead th")].map((th) => th.textContent)).toEqual(["", "a", "b", "c"]);
    const rows = [...table.querySelectorAll("tbody tr")].map((tr) => [...tr.children].map((c) => c.textContent));
    expect(rows).toEqual([["2", "1", "", ""], ["3", "true", "", ""]]);
  });

  it("names a sheet's table, a virtual one too, after its sheet", () => {
    vi.stubGlobal("requestAnimationFrame", (fn: FrameRequestCallback) => setTimeout(() => fn(0), 0));
    const o = options("book.xlsx", "");
    const long: Rows = [["id"], ...Array.from({ length: 5000 }, (_, i) => [i])];
    const handle = gridHandle(o, [{ name: "Budget", rows: [["a"], [1]] }, { name: "Log", rows: long }], "xlsx");
    expect([...o.container.querySelectorAll("table")].map((t) => t.getAttribute("aria-label"))).toEqual(["Budget", "Log"]);
    handle.destroy();
    vi.unstubAllGlobals();
  });

  it("shows only the corner cell for no rows", () => {
    const table = buildGridTable(document, [], "Grid");
    expect(table.querySelectorAll("thead th")).toHaveLength(1);
    expect(table.querySelectorAll("tbody tr")).toHaveLength(0);
  });

  it("builds only a window of a long table and finds matches in rows it has not built", () => {
    vi.stubGlobal("requestAnimationFrame", (fn: FrameRequestCallback) => setTimeout(() => fn(0), 0));
    const rows: Rows = [["id", "name"], ...Array.from({ length: 100_000 }, (_, i) => [i, i === 99_998 ? "needle" : `row ${i}`])];
    const grid = createVirtualGrid(document, rows, "0", "Grid");
    expect(grid.builtRows()).toBeLessThan(200);
    const hits = grid.search("NEEDLE");
    expect(hits).toEqual([{ id: "hit-0-0", index: 0, snippet: "needle" }]);
    grid.highlight("hit-0-0");
    expect(grid.el.querySelector("mark.viewer-hit.is-active")?.textContent).toBe("needle");
    expect(grid.builtRows()).toBeLessThan(200);
    grid.destroy();
    vi.unstubAllGlobals();
  });
});

describe("Word", () => {
  it("shows pictures the file does not carry as a placeholder, never as a request for \"null\"", () => {
    const root = document.createElement("div");
    root.innerHTML = '<img src="blob:x/1"><img src="null" alt="Logo"><img><svg><image href="null"/></svg>';
    replaceMissingPictures(root);
    expect([...root.querySelectorAll("img")].map((i) => i.getAttribute("src"))).toEqual(["blob:x/1"]);
    expect([...root.querySelectorAll(".viewer-docx-missing")].map((s) => s.textContent)).toEqual(["Logo", "Picture not included in the document"]);
    expect(root.querySelector("image")).toBeNull();
  });
});

describe("CSV", () => {
  it("shows the vault's TSV with its header and a CSV's extra values cut to the header's width", async () => {
    const tsv = options("data/team-roster.tsv", vaultFile("data/team-roster.tsv"));
    const handle = await mountCsv(tsv);
    expect([...tsv.container.querySelectorAll("thead th")].map((th) => th.textContent)).toEqual(["", "name", "team", "role", "started"]);
    expect(tsv.container.querySelector("table")?.getAttribute("aria-label")).toBe("team-roster.tsv");
    expect([handle.format, handle.capabilities.outline]).toEqual(["csv", false]);
    const ragged = options("x.csv", "a,b,c\n1,2,3,4,5\n\n");
    await mountCsv(ragged);
    expect(ragged.container.querySelectorAll("tbody td")).toHaveLength(3);
  });

  it("counts each match of a long CSV once, whether its row is built or not, and finds the header", async () => {
    vi.stubGlobal("requestAnimationFrame", (fn: FrameRequestCallback) => setTimeout(() => fn(0), 0));
    const lines = ["id,name", ...Array.from({ length: 2000 }, (_, i) => `${i},${i === 3 ? "NEEDLE" : `row ${i}`}`)];
    const csv = options("long.csv", lines.join("\n"));
    const handle = await mountCsv(csv);
    expect(csv.container.textContent).toContain("NEEDLE"); // the row is built, so the page's text has it too
    expect((await handle.search("needle")).map((h) => h.snippet)).toEqual(["NEEDLE"]);
    expect(await handle.search("name")).toHaveLength(1);
    handle.destroy();
    vi.unstubAllGlobals();
  });
});

describe("code and JSON", () => {
  it.each([
    ["reformats ordinary JSON", '{"a":1,"b":[true,null]}', '{\n  "a": 1,\n  "b": [\n    true,\n    null\n  ]\n}'],
    ["keeps a syntax error as written", '{"a": 1,,}', null],
    ["keeps big integers as written", '{"id": 9007199254740993123}', null],
    ["keeps duplicate keys as written", '{"a": 1, "a": 2}', null],
    ["accepts numbers written differently but equal", '{"x": 1.50}', '{\n  "x": 1.5\n}'],
  ])("%s", (_label, text, expected) => expect(prettyJson(text)).toBe(expected));

  it("shows a broken JSON file as written, highlighted as JSON", async () => {
    const o = options("data/settings-broken.json", vaultFile("data/settings-broken.json"));
    await mountCode(o);
    expect(o.container.querySelector("code")!.textContent).toContain('"retries": 3,,');
    expect(o.container.querySelector("code .hljs-attr")).not.toBeNull();
  });

  it("does not guess a language for text with NUL bytes and keeps broken UTF-8 readable", async () => {
    const o = options("blob.bin", new Uint8Array([0x66, 0x6e, 0x00, 0xff, 0x41]), { ext: "bin" });
    const handle = await mountCode(o);
    expect(o.container.querySelector("code")!.textContent).toBe("fn\u0000\uFFFDA");
    expect(o.container.querySelector("code span")).toBeNull();
    expect(handle.format).toBe("bin");
  });
});

describe("Markdown", () => {
  it("shows raw HTML as text, links bare addresses, and has a raw view and an outline", async () => {
    const o = options("n.md", "# Title\n\n## Part\n\n<b>bold?</b> see https://example.org\n\n```python\nx = 1\n```\n");
    const handle = await mountMarkdown(o);
    const md = o.container.querySelector(".viewer-md")!;
    expect(md.querySelector("b")).toBeNull();
    expect(md.textContent).toContain("<b>bold?</b>");
    expect(md.querySelector("a")?.getAttribute("href")).toBe("https://example.org");
    expect(md.querySelector("pre.hljs code .hljs-number")).not.toBeNull();
    expect(handle.getOutline().map((e) => [e.title, e.children?.map((c) => c.title)])).toEqual([["Title", ["Part"]]]);
    expect(handle.toggleRaw!()).toBe(true);
    expect((o.container.querySelector("pre.viewer-raw") as HTMLElement).hidden).toBe(false);
    expect(handle.getVisibleText()).toContain("# Title");
  });
});

describe("small renderer rules", () => {
  it.each([
    ["svg", undefined, "image/svg+xml"],
    ["ico", undefined, "image/x-icon"],
    ["xyz", undefined, "application/octet-stream"],
    ["png", "image/webp", "image/webp"],
  ])("image type of .%s", (ext, mime, type) => expect(imageMimeType(ext, mime)).toBe(type));

  it("keeps only web, mail and in-document links in Word documents", () => {
    const root = document.createElement("div");
    root.innerHTML = '<a href="javascript:x()">a</a><a href="file:///etc/passwd">b</a><a href="https://e.org">c</a><a href="#top">d</a><a href="mailto:a@b">e</a>';
    dropUnsafeLinks(root);
    expect([...root.querySelectorAll("a")].map((a) => a.getAttribute("href"))).toEqual([null, null, "https://e.org", "#top", "mailto:a@b"]);
  });
});

describe("requestPdfConversion", () => {
  afterEach(() => vi.unstubAllGlobals());
  const pdf = new Uint8Array([0x25, 0x50, 0x44, 0x46]);

  it("posts the path with cookies only and takes PDF bytes", async () => {
    const fetchMock = vi.fn(async () => new Response(pdf, { headers: { "Content-Type": "application/pdf" } }));
    vi.stubGlobal("fetch", fetchMock);
    const bytes = await requestPdfConversion({ path: "docs/a.pptx" });
    expect(new Uint8Array(bytes)).toEqual(pdf);
    expect(fetchMock).toHaveBeenCalledWith("/api/desktop/convert", {
      method: "POST", credentials: "include", headers: { "Content-Type": "application/json" }, body: '{"path":"docs/a.pptx"}',
    });
  });

  it.each([
    ["a failed status", new Response("x", { status: 502 }), "conversion failed (502) for d.pptx"],
    ["JSON without a path", new Response('{"ok":true}', { headers: { "Content-Type": "application/json" } }), "conversion returned no PDF for d.pptx"],
  ])("fails on %s", async (_label, reply, message) => {
    vi.stubGlobal("fetch", async () => reply);
    await expect(requestPdfConversion({ path: "d.pptx" })).rejects.toThrow(message);
  });

  it("hands the loaded bytes to a local conversion and never posts", async () => {
    const fetchMock = vi.fn();
    vi.stubGlobal("fetch", fetchMock);
    const source = new TextEncoder().encode("deck bytes");
    const convertBytesToPdf = vi.fn(async (bytes: Uint8Array) => {
      expect(new TextDecoder().decode(bytes)).toBe("deck bytes");
      return pdf;
    });
    const loadBytes = vi.fn();
    const converted = await requestPdfConversion({
      path: "d.pptx", bytes: source.buffer.slice(0) as ArrayBuffer, convertBytesToPdf, loadBytes,
    });
    expect(new Uint8Array(converted)).toEqual(pdf);
    expect(convertBytesToPdf).toHaveBeenCalledTimes(1);
    expect(loadBytes).not.toHaveBeenCalled();
    expect(fetchMock).not.toHaveBeenCalled();
    const empty = vi.fn(async () => new Uint8Array());
    await expect(requestPdfConversion({ path: "d.pptx", bytes: source.buffer.slice(0) as ArrayBuffer, convertBytesToPdf: empty }))
      .rejects.toThrow("conversion returned no PDF for d.pptx");
  });

  it("reads a PDF the reply names through loadBytes, and prefers an injected conversion", async () => {
    vi.stubGlobal("fetch", async () => new Response('{"path":"cache/d.pdf"}', { headers: { "Content-Type": "application/json" } }));
    const loadBytes = vi.fn(async () => pdf);
    expect(new Uint8Array(await requestPdfConversion({ path: "d.pptx", loadBytes }))).toEqual(pdf);
    expect(loadBytes).toHaveBeenCalledWith("cache/d.pdf");
    const convertToPdf = vi.fn(async () => "converted/d.pdf");
    await requestPdfConversion({ path: "d.pptx", loadBytes, convertToPdf, convertUrl: "/never" });
    expect(convertToPdf).toHaveBeenCalledWith("d.pptx");
    expect(loadBytes).toHaveBeenLastCalledWith("converted/d.pdf");
  });
});
