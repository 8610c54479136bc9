/**
 * HTML files: sanitised as a whole document and shown in a sandboxed frame that runs no
 * script. The page can still reach the frame's document, so zoom, find and sections work.
 * Web and mail links open outside the app; other links do nothing.
 */
import DOMPurify from "dompurify";
import { createDomHandle, div } from "../domHandle";
import { headingOutline } from "../headingOutline";
import { decodeUtf8 } from "../textBytes";
import type { DocumentHandle, MountOptions } from "../viewerTypes";

const outsideLink = /^(?:https?:|mailto:)/i;

function frameReady(frame: HTMLIFrameElement): Promise<void> {
  const doc = frame.contentDocument;
  if (doc && doc.readyState === "complete" && doc.body && doc.URL === "about:srcdoc") return Promise.resolve();
  return new Promise((resolve) => frame.addEventListener("load", () => resolve(), { once: true }));
}

function keepLinksOutside(doc: Document): void {
  doc.addEventListener("click", (event) => {
    const target = event.target as Element | null;
    const link = target?.closest?.("a[href]");
    if (!link) return;
    const href = link.getAttribute("href") ?? "";
    if (href.startsWith("#")) return;
    event.preventDefault();
    if (outsideLink.test(href)) window.open(href, "_blank", "noopener,noreferrer");
  });
}

/**
 * The frame's own content policy: nothing loads from anywhere but inline data, so a remote
 * picture, font or style sheet in the file cannot act as a beacon.
 */
const framePolicy =
  `<meta http-equiv="Content-Security-Policy" content="default-src 'none'; img-src data: blob:; media-src data: blob:; font-src data:; style-src 'unsafe-inline'">`;

export async function mountHtml(options: MountOptions): Promise<DocumentHandle> {
  const clean = DOMPurify.sanitize(decodeUtf8(options.bytes), {
    WHOLE_DOCUMENT: true,
    USE_PROFILES: { html: true, svg: true },
  });
  const root = div("viewer-scroll viewer-html-scroll");
  const frame = document.createElement("iframe");
  frame.className = "viewer-html-frame";
  frame.setAttribute("sandbox", "allow-same-origin");
  frame.setAttribute("referrerpolicy", "no-referrer");
  frame.title = options.path;
  // A meta element before the document is placed in its head by the parser.
  frame.srcdoc = framePolicy + clean;
  root.append(frame);
  options.container.replaceChildren(root);
  await frameReady(frame);
  const doc = frame.contentDocument;
  const content = doc?.body ?? document.createElement("div");
  if (doc) keepLinksOutside(doc);
  return createDomHandle({
    root,
    content,
    format: options.ext,
    initialZoom: options.zoom,
    outline: headingOutline(content),
  });
}
