import DOMPurify, { type Config, type DOMPurify as Purifier } from "dompurify";
import { originOf, serviceHosts } from "./host";

/**
 * One sanitising policy for every piece of outside content the app renders into its own page
 * (answers, reports, vault notes, Markdown files). Such content is hostile: no scripts,
 * handlers, forms or styles, and nothing is loaded from a host other than the app's and the
 * service's own until the person clicks. A remote image is a beacon that can carry vault text
 * in its address, so remote media become links to it, and any other attribute that would load
 * something remote (a `srcset`, a `poster`, an SVG `href`, a `url(...)` in a presentation
 * attribute such as `fill` or `mask`) is removed.
 */

/** Decides which resource addresses may be loaded into the page. */
export interface MediaPolicy {
  isLoadable(url: string): boolean;
}

/** What a view does with an `a` element after the attributes have been sanitised. */
export type LinkTreatment = (link: Element) => void;

const webLink = /^(?:https?:|mailto:)/i;

/** Elements that show a resource; a remote one becomes a link to it. */
const mediaElements = new Set(["img", "video", "audio", "picture", "image", "feimage"]);
/** Attributes through which an element loads something by itself. */
const loadingAttributes = ["src", "srcset", "poster", "background", "lowsrc", "dynsrc", "data", "ping"];
/** Elements whose `href` loads a resource rather than being followed by a click. */
const hrefLoaders = new Set(["image", "feimage", "use", "pattern", "lineargradient", "radialgradient", "filter", "tref", "textpath", "mpath", "script"]);
/** Elements that could set a loading attribute after sanitising, or pull in outside documents. */
const alwaysForbidden = ["style", "link", "meta", "base", "iframe", "frame", "object", "embed", "animate", "animatemotion", "animatetransform", "animatecolor", "set", "foreignobject"];

/** Addresses of the page's own origin, of the given origins, and data or blob addresses (plus `extraSchemes`) load. */
export function serviceMediaPolicy(pageUrl: string, ownOrigins: readonly string[], extraSchemes: readonly string[] = []): MediaPolicy {
  // Scheme and host rather than `origin`, which is "null" for the app's own custom scheme.
  const placeOf = (url: string, base?: string): string | null => {
    try {
      const parsed = new URL(url.trim(), base);
      if (parsed.protocol === "data:" || parsed.protocol === "blob:") return parsed.protocol;
      if (extraSchemes.includes(parsed.protocol)) return parsed.protocol;
      return parsed.host === "" ? null : `${parsed.protocol}//${parsed.host}`;
    } catch {
      return null;
    }
  };
  const ownPlaces = ownOrigins.map((o) => placeOf(o)).filter((p): p is string => p !== null);
  const allowed = new Set(["data:", "blob:", ...extraSchemes, ...ownPlaces]);
  return {
    isLoadable(url) {
      const place = placeOf(url, pageUrl);
      return place !== null && allowed.has(place);
    },
  };
}

/** The page's own origin and the service's hosts. */
export function pageMediaPolicy(extraSchemes: readonly string[] = []): MediaPolicy {
  const own = [window.location.origin, ...[serviceHosts.appHost, serviceHosts.mobileApiHost, serviceHosts.consoleHost].map((h) => originOf(h))];
  return serviceMediaPolicy(window.location.href, own, extraSchemes);
}

/** The addresses named by a `srcset`: the first word of each comma-separated candidate. */
export function srcsetUrls(srcset: string): string[] {
  return srcset
    .split(",")
    .map((candidate) => candidate.trim().split(/\s+/)[0] ?? "")
    .filter((url) => url !== "");
}

/** The addresses inside the `url(...)` references of a CSS or presentation-attribute value. */
export function cssUrls(value: string): string[] {
  const urls: string[] = [];
  for (const match of value.matchAll(/url\s*\(\s*(?:"([^"]*)"|'([^']*)'|([^)]*))\s*\)/gi)) {
    urls.push((match[1] ?? match[2] ?? match[3] ?? "").trim());
  }
  return urls;
}

/** A reference inside the same document (`#id`), which loads nothing. */
function isLocalReference(url: string): boolean {
  return url.trim().startsWith("#");
}

function attributeUrls(el: Element, name: string): string[] {
  const value = el.getAttribute(name);
  if (value === null) return [];
  return name === "srcset" ? srcsetUrls(value) : [value];
}

export function hrefOf(el: Element): string | null {
  return el.getAttribute("href") ?? el.getAttribute("xlink:href");
}

function removeHref(el: Element): void {
  el.removeAttribute("href");
  el.removeAttribute("xlink:href");
}

/** Every address the element and its descendants would load by themselves. */
function loadedUrls(el: Element): string[] {
  const urls: string[] = [];
  for (const node of [el, ...el.querySelectorAll("*")]) {
    for (const name of loadingAttributes) urls.push(...attributeUrls(node, name));
    if (hrefLoaders.has(node.localName.toLowerCase())) {
      const href = hrefOf(node);
      if (href !== null && !isLocalReference(href)) urls.push(href);
    }
  }
  return urls;
}

/** Replaces remote media by a link to it (or by its text when the address is not a web one). */
function replaceRemoteMedia(el: Element, remote: string): void {
  const doc = el.ownerDocument;
  const label = (el.getAttribute("alt") ?? el.getAttribute("title") ?? "").trim();
  let replacement: Node;
  if (/^https?:/i.test(remote.trim())) {
    const link = doc.createElement("a");
    link.setAttribute("href", remote.trim());
    link.setAttribute("class", "media-link");
    link.textContent = label || remote.trim();
    replacement = link;
  } else {
    replacement = doc.createTextNode(label);
  }
  // The replacement follows the element, so the sanitiser visits (and checks) it next.
  el.parentNode?.insertBefore(replacement, el.nextSibling);
  el.remove();
}

/** Removes every attribute of the element that would load something the policy refuses. */
function checkLoads(el: Element, policy: MediaPolicy): void {
  const name = el.localName.toLowerCase();
  if (mediaElements.has(name)) {
    const remote = loadedUrls(el).find((url) => !policy.isLoadable(url));
    if (remote !== undefined) {
      replaceRemoteMedia(el, remote);
      return;
    }
  }
  for (const attr of loadingAttributes) {
    if (attributeUrls(el, attr).some((url) => !policy.isLoadable(url))) el.removeAttribute(attr);
  }
  if (hrefLoaders.has(name)) {
    const href = hrefOf(el);
    if (href !== null && !isLocalReference(href) && !policy.isLoadable(href)) removeHref(el);
  }
  for (const attr of [...el.attributes]) {
    const urls = cssUrls(attr.value);
    if (urls.some((url) => !isLocalReference(url) && !policy.isLoadable(url))) el.removeAttribute(attr.name);
  }
}

/** Makes a web or mail link open in a new context without an opener; false for any other address. */
function sendOutside(el: Element): boolean {
  const href = (hrefOf(el) ?? "").trim();
  if (webLink.test(href)) {
    el.setAttribute("target", "_blank");
    el.setAttribute("rel", "noopener noreferrer");
    return true;
  }
  el.removeAttribute("target");
  el.removeAttribute("rel");
  return false;
}

/** Web and mail links open outside the app; any other address is removed (the link stays as text). */
export const outsideLinksOnly: LinkTreatment = (el) => {
  if (!sendOutside(el)) removeHref(el);
};

/**
 * Web and mail links open outside the app; in-document anchors and relative or vault addresses
 * stay for the view's click handling (see contentLinks), with no target of their own.
 */
export const documentLinks: LinkTreatment = (el) => {
  sendOutside(el);
};

export interface ContentPurifierOptions {
  /** What may load; the page's own origin and the service's hosts when not given. */
  media?: MediaPolicy;
  /** Schemes that load as media besides data and blob, for the default media policy (e.g. "vault:"). */
  mediaSchemes?: readonly string[];
  links: LinkTreatment;
  /** More DOMPurify settings (merged over the policy's own; tag and attribute lists are added). */
  config?: Config;
  /** Extra work on each element after the policy's own checks. */
  afterElement?: (el: Element) => void;
}

/** A private DOMPurify instance with the content policy, so its hooks change no other sanitising. */
export function createContentPurifier(options: ContentPurifierOptions): Purifier {
  const instance = DOMPurify(window);
  let policy: MediaPolicy | undefined = options.media;
  instance.addHook("afterSanitizeAttributes", (node) => {
    // Element names are upper case in HTML and lower case in SVG; both kinds of `a` are links.
    if (node.nodeType !== 1) return;
    const el = node as Element;
    policy ??= pageMediaPolicy(options.mediaSchemes);
    if (el.localName.toLowerCase() === "a") {
      options.links(el);
      for (const attr of [...el.attributes]) {
        if (attr.name !== "href" && cssUrls(attr.value).some((url) => !isLocalReference(url) && !policy!.isLoadable(url))) {
          el.removeAttribute(attr.name);
        }
      }
    } else {
      checkLoads(el, policy);
    }
    if (el.isConnected || el.parentNode) options.afterElement?.(el);
  });
  const extra = options.config ?? {};
  // Set once: a configuration passed with each call is parsed again every time.
  instance.setConfig({
    ...extra,
    ADD_ATTR: ["target", "rel", ...((extra.ADD_ATTR as string[] | undefined) ?? [])],
    FORBID_TAGS: [...alwaysForbidden, ...(extra.FORBID_TAGS ?? [])],
    FORBID_ATTR: ["style", ...(extra.FORBID_ATTR ?? [])],
  });
  return instance;
}
