// @vitest-environment jsdom
// Outside content on every path the app renders it into its own page: nothing may stay in a
// position where the page would load it by itself. Remote addresses may only survive as the
// `href` of a link (loaded on a click), or as text.
import { describe, expect, it } from "vitest";
import { renderAskMarkdown } from "./assistant/askMarkdown";
import { renderVaultMarkdown } from "./documents/vaultMarkdown";
import { mountMarkdown } from "./documents/renderers/markdown";
import { renderReport } from "./workspace/reports/AiReportCard";

const remote = "beacon.example";

/** Hostile inputs: Markdown and the raw HTML that Markdown lets through. */
const hostile: Array<[string, string]> = [
  ["Markdown image", `![pic](https://${remote}/md.png)`],
  ["reference image", `![pic][r]\n\n[r]: https://${remote}/ref.png`],
  ["img", `<img src="https://${remote}/img.png" alt="x">`],
  ["protocol-relative img", `<img src="//${remote}/proto.png">`],
  ["img srcset", `<img src="data:image/png;base64,AA" srcset="https://${remote}/set.png 2x">`],
  ["picture", `<picture><source srcset="https://${remote}/pic.png"><img src="data:image/png;base64,AA"></picture>`],
  ["video poster", `<video poster="https://${remote}/poster.png"></video>`],
  ["video source", `<video><source src="https://${remote}/v.mp4"></video>`],
  ["audio", `<audio src="https://${remote}/a.mp3"></audio>`],
  ["svg image", `<svg><image href="https://${remote}/svgimg.png"/></svg>`],
  ["svg image xlink", `<svg xmlns:xlink="http://www.w3.org/1999/xlink"><image xlink:href="https://${remote}/xl.png"/></svg>`],
  ["feImage", `<svg><filter id="f"><feImage href="https://${remote}/fe.png"/></filter></svg>`],
  ["svg use", `<svg><use href="https://${remote}/use.svg#a"/></svg>`],
  ["fill url()", `<svg><rect fill="url(https://${remote}/fill.svg#p)" width="9" height="9"/></svg>`],
  ["mask url()", `<svg><rect mask="url('https://${remote}/mask.svg#m')"/></svg>`],
  ["clip-path url()", `<svg><rect clip-path="url(&quot;https://${remote}/clip.svg#c&quot;)"/></svg>`],
  ["filter and marker url()", `<svg><path filter="url(https://${remote}/f.svg#f)" marker-end="url(https://${remote}/m.svg#m)"/></svg>`],
  ["stroke url() on a link", `<svg><a href="https://ok.example"><rect stroke="url(https://${remote}/stroke#s)"/></a></svg>`],
  ["style attribute", `<div style="background:url(https://${remote}/style.png)">x</div>`],
  ["style element", `<style>@import url(https://${remote}/import.css);</style>`],
  ["table background", `<table background="https://${remote}/tbl.png"><tr><td>x</td></tr></table>`],
  ["input image", `<input type="image" src="https://${remote}/input.png">`],
  ["link element", `<link rel="stylesheet" href="https://${remote}/sheet.css">`],
  ["object, embed and iframe", `<object data="https://${remote}/o"></object><embed src="https://${remote}/e"><iframe src="https://${remote}/i"></iframe>`],
  ["svg animate", `<svg><a><animate attributeName="href" to="https://${remote}/anim"/><text>t</text></a></svg>`],
];

async function viewerMarkdown(text: string): Promise<Element> {
  const container = document.createElement("div");
  await mountMarkdown({ container, bytes: new TextEncoder().encode(text).buffer, path: "notes/hostile.md", ext: "md", zoom: 1, onStatus: () => undefined } as never);
  return container.querySelector(".viewer-md")!;
}

function inDiv(html: string): Element {
  const div = document.createElement("div");
  div.innerHTML = html;
  return div;
}

const paths: Array<[string, (text: string) => Promise<Element>]> = [
  ["an Ask answer", async (t) => inDiv(renderAskMarkdown(t))],
  ["a report", async (t) => inDiv(renderReport(t))],
  ["vault Markdown (notes, meeting notes)", async (t) => inDiv(renderVaultMarkdown(t))],
  ["a Markdown file in the viewer", viewerMarkdown],
];

/** Every place in the rendered tree that names the remote host, except link targets. */
function selfLoadingReferences(root: Element): string[] {
  const found: string[] = [];
  for (const el of root.querySelectorAll("*")) {
    for (const attr of el.attributes) {
      if (!attr.value.includes(remote)) continue;
      const isLinkTarget = el.localName === "a" && (attr.name === "href" || attr.name === "xlink:href");
      if (!isLinkTarget) found.push(`<${el.localName} ${attr.name}="${attr.value}">`);
    }
  }
  return found;
}

describe.each(paths)("%s", (_path, render) => {
  it.each(hostile)("loads nothing remote from %s", async (_label, input) => {
    expect(selfLoadingReferences(await render(input))).toEqual([]);
  });

  it("shows a remote picture as a link to it, and keeps local SVG references", async () => {
    const el = await render(`![chart](https://${remote}/chart.png)\n\n<svg><defs><linearGradient id="g"/></defs><rect fill="url(#g)"/></svg>`);
    const link = el.querySelector("a.media-link");
    expect(link?.getAttribute("href")).toBe(`https://${remote}/chart.png`);
    expect(link?.textContent).toBe("chart");
    const rect = el.querySelector("rect");
    if (rect) expect(rect.getAttribute("fill")).toBe("url(#g)");
  });
});
