/**
 * Vault notes as HTML: `renderVaultMarkdown` (GitHub-flavoured Markdown, single line breaks
 * kept, sanitised) and `bindVaultContent`, which makes "vault://" images load through the API
 * and "vault://" links open the file in the Files view.
 *
 * Notes are written by anyone with vault access, so the HTML is hostile: scripts, handlers,
 * styles and forms are removed; data: and blob: survive only as image sources; links that
 * name a target open outside the app with no opener.
 */
import type { DOMPurify as Purifier } from "dompurify";
import { apiGetBlobUrl } from "../core/api";
import { createContentPurifier, documentLinks } from "../core/contentPolicy";
import { orgQuery } from "../core/orgs";
import { openDocument } from "../assistant/openDocument";
import { bindContentLinks } from "./contentLinks";
import { revealInFiles } from "./revealInFiles";
import { vaultFileUrl } from "./vaultBytes";
import { vaultMarked } from "./vaultMarkdownParse";

export const VaultUriPattern =
  /^(?:(?:(?:f|ht)tps?|mailto|tel|callto|sms|cid|xmpp|vault|blob|data):|[^a-z]|[a-z+.\-]+(?:[^a-z+.\-:]|$))/i;

const VAULT_SCHEME = "vault://";
const inlineOnlySchemes = /^\s*(?:data|blob):/i;
const uriAttributes = ["href", "src", "xlink:href", "action", "formaction", "poster", "background", "cite"];
const forbiddenTags = ["form", "button", "textarea", "select", "option", "optgroup", "fieldset", "datalist"];

let purifier: Purifier | undefined;

function vaultPurifier(): Purifier {
  if (purifier) return purifier;
  const instance = createContentPurifier({
    mediaSchemes: ["vault:"],
    links: documentLinks,
    config: { ALLOWED_URI_REGEXP: VaultUriPattern, FORBID_TAGS: forbiddenTags },
    afterElement: (node) => {
      for (const name of uriAttributes) {
        const value = node.getAttribute(name);
        if (value === null || !inlineOnlySchemes.test(value)) continue;
        if (!(node.nodeName === "IMG" && name === "src")) node.removeAttribute(name);
      }
    },
  });
  instance.addHook("uponSanitizeElement", (node, data) => {
    // Task-list checkboxes are the only form control a note keeps, and they cannot be changed.
    if (data.tagName !== "input" || !(node instanceof Element)) return;
    if ((node.getAttribute("type") ?? "").toLowerCase() !== "checkbox") node.remove();
    else {
      node.setAttribute("disabled", "");
      node.setAttribute("aria-label", taskCheckboxLabel(node));
    }
  });
  purifier = instance;
  return instance;
}

/** A task checkbox's name: the text of its own list item, without nested lists; "Task" when it has none. */
export function taskCheckboxLabel(box: Element): string {
  const item = box.closest("li");
  const parts: string[] = [];
  const collect = (node: Node) => {
    for (const child of node.childNodes) {
      if (child.nodeName === "UL" || child.nodeName === "OL") continue;
      if (child.nodeType === 3) parts.push(child.textContent ?? "");
      else collect(child);
    }
  };
  if (item) collect(item);
  return parts.join("").replace(/\s+/g, " ").trim().slice(0, 200) || "Task";
}

export function renderVaultMarkdown(text: string | null | undefined): string {
  return sanitizeVaultHtml(vaultMarked.parse(text ?? "", { async: false }));
}

/** HTML made from vault Markdown (see `vaultMarkdownParse`), sanitised for the page. */
export function sanitizeVaultHtml(html: string): string {
  return vaultPurifier().sanitize(html);
}

/** The vault path of a "vault://" reference, URI-decoded (the raw text when it does not decode). */
export function vaultPathOf(reference: string): string {
  const raw = reference.slice(VAULT_SCHEME.length);
  try {
    return decodeURIComponent(raw);
  } catch {
    return raw;
  }
}

export interface VaultContentDeps {
  blobUrl: (path: string) => Promise<string>;
  reveal: (path: string) => void;
  revoke: (url: string) => void;
  /** Opens a vault file in the viewer (relative links). */
  open?: (path: string, section?: string) => void;
}

const pageDeps: VaultContentDeps = {
  blobUrl: (path) => apiGetBlobUrl(vaultFileUrl(path) + orgQuery()),
  reveal: revealInFiles,
  revoke: (url) => URL.revokeObjectURL(url),
  open: (path, section) => openDocument(path, { section }),
};

/**
 * Loads "vault://" images and handles link clicks (see contentLinks; relative links resolve
 * against the note at `basePath`); the returned cleanup undoes both.
 */
export function bindVaultContent(element: Element, deps: VaultContentDeps = pageDeps, basePath = ""): () => void {
  const unbindImages = bindVaultImages(element, deps);
  const unbindLinks = bindVaultLinks(element, deps, basePath);
  return () => {
    unbindLinks();
    unbindImages();
  };
}

/** Handles link clicks under `element` (see contentLinks); the returned cleanup stops it. */
export function bindVaultLinks(element: Element, deps: VaultContentDeps = pageDeps, basePath = ""): () => void {
  return bindContentLinks(element, basePath, {
    reveal: deps.reveal,
    open: deps.open ?? pageDeps.open!,
  });
}

/** Loads the "vault://" images under `element` through the API; the returned cleanup revokes them. */
export function bindVaultImages(element: Element, deps: Pick<VaultContentDeps, "blobUrl" | "revoke"> = pageDeps): () => void {
  const urls: string[] = [];
  let cleanedUp = false;
  for (const img of element.querySelectorAll("img")) {
    const src = img.getAttribute("src") ?? "";
    if (!src.startsWith(VAULT_SCHEME)) continue;
    const path = vaultPathOf(src);
    deps.blobUrl(path).then(
      (url) => {
        if (cleanedUp) {
          deps.revoke(url);
          return;
        }
        urls.push(url);
        img.setAttribute("src", url);
      },
      () => {
        if (!cleanedUp) img.setAttribute("alt", `⚠ ${path}`);
      },
    );
  }
  return () => {
    cleanedUp = true;
    for (const url of urls.splice(0)) deps.revoke(url);
  };
}
