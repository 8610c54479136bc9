/** Markdown files: markdown-it (no raw HTML, links found in text), sanitised, with a raw view. */
import MarkdownIt from "markdown-it";
import type { DOMPurify as Purifier } from "dompurify";
import { createContentPurifier, documentLinks } from "../../core/contentPolicy";
import { openDocument } from "../../assistant/openDocument";
import { bindContentLinks } from "../contentLinks";
import { revealInFiles } from "../revealInFiles";
import { VaultUriPattern } from "../vaultMarkdown";
import { createDomHandle, div } from "../domHandle";
import { headingOutline } from "../headingOutline";
import { decodeUtf8, escapeHtml } from "../textBytes";
import type { DocumentHandle, MountOptions } from "../viewerTypes";
import { highlightInto } from "./highlight";

export const viewerMarkdown = new MarkdownIt({
  html: false,
  linkify: true,
  typographer: true,
  highlight: (code, language) => {
    const html = language ? highlightInto(code, language) : null;
    return `<pre class="hljs"><code>${html ?? escapeHtml(code)}</code></pre>`;
  },
}).enable("table");

let purifier: Purifier | undefined;

/** The shared content policy: remote media become links, web links open outside. */
function markdownPurifier(): Purifier {
  // The vault notes' address rule, so "vault://" links survive as they do in notes.
  purifier ??= createContentPurifier({ links: documentLinks, config: { USE_PROFILES: { html: true }, ALLOWED_URI_REGEXP: VaultUriPattern } });
  return purifier;
}

export async function mountMarkdown(options: MountOptions): Promise<DocumentHandle> {
  const text = decodeUtf8(options.bytes);
  const root = div("viewer-scroll viewer-md-scroll");
  const content = div("viewer-doc viewer-md");
  content.innerHTML = markdownPurifier().sanitize(viewerMarkdown.render(text));
  const unbindLinks = bindContentLinks(content, options.path, {
    open: (path, section) => openDocument(path, { section }),
    reveal: revealInFiles,
  });
  const rawEl = document.createElement("pre");
  rawEl.className = "viewer-raw";
  rawEl.textContent = text;
  rawEl.hidden = true;
  root.append(content, rawEl);
  options.container.replaceChildren(root);
  return createDomHandle({
    root,
    content,
    format: options.ext,
    initialZoom: options.zoom,
    outline: headingOutline(content),
    onDestroy: unbindLinks,
    raw: {
      rawEl,
      isRaw: () => !rawEl.hidden,
      set: (raw) => {
        rawEl.hidden = !raw;
        content.hidden = raw;
      },
    },
  });
}
