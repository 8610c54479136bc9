/**
 * Word documents: docx-preview draws them (embedded alternative chunks off), mammoth gives the
 * plain text for "Add to chat context". Links keep only web, mail and in-document targets.
 */
import { createDomHandle, div } from "../domHandle";
import { headingOutline } from "../headingOutline";
import type { DocumentHandle, MountOptions } from "../viewerTypes";

const keptHref = /^(?:https?:|mailto:|#)/i;

export function dropUnsafeLinks(root: Element): void {
  for (const link of root.querySelectorAll("a[href]")) {
    const href = (link.getAttribute("href") ?? "").trim();
    if (!keptHref.test(href)) link.removeAttribute("href");
    else if (!href.startsWith("#")) {
      link.setAttribute("target", "_blank");
      link.setAttribute("rel", "noopener noreferrer");
    }
  }
}

/**
 * Pictures the file does not carry (linked from elsewhere, or naming a part that is missing)
 * come out of the renderer with the source "null": they become a quiet placeholder instead of
 * a broken image, and nothing is fetched for them.
 */
export function replaceMissingPictures(root: Element): void {
  for (const img of root.querySelectorAll("img")) {
    const src = (img.getAttribute("src") ?? "").trim();
    if (src !== "" && src !== "null" && src !== "undefined") continue;
    const note = img.ownerDocument.createElement("span");
    note.className = "viewer-docx-missing";
    note.textContent = (img.getAttribute("alt") ?? "").trim() || "Picture not included in the document";
    img.replaceWith(note);
  }
  for (const image of root.querySelectorAll("image")) {
    const href = (image.getAttribute("href") ?? "").trim();
    if (href === "" || href === "null") image.remove();
  }
}

async function extractText(bytes: ArrayBuffer): Promise<string | null> {
  try {
    const mammoth = await import("mammoth");
    const result = await (mammoth.default ?? mammoth).extractRawText({ arrayBuffer: bytes });
    return result.value;
  } catch {
    return null;
  }
}

export async function mountDocx(options: MountOptions): Promise<DocumentHandle> {
  const root = div("viewer-scroll viewer-doc-scroll");
  // Not the library's own wrapper class: its centring would push pages wider than the canvas
  // off its left edge, out of reach of the scroll bar.
  const content = div("viewer-docx");
  root.append(content);
  options.container.replaceChildren(root);
  options.onStatus("Rendering document…");
  const { renderAsync } = await import("docx-preview");
  // Each library gets its own copy: both may hold on to or detach the buffer they are given.
  await renderAsync(options.bytes.slice(0), content, undefined, {
    className: "docx",
    inWrapper: false,
    ignoreLastRenderedPageBreak: true,
    experimental: true,
    renderAltChunks: false,
  });
  dropUnsafeLinks(content);
  replaceMissingPictures(content);
  const extracted = await extractText(options.bytes.slice(0));
  const text = (extracted ?? content.textContent ?? "").trim();
  return createDomHandle({
    root,
    content,
    format: "docx",
    initialZoom: options.zoom,
    outline: headingOutline(content),
    visibleText: () => text,
  });
}
