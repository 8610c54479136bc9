import DOMPurify, { type DOMPurify as Purifier } from "dompurify";
import { originOf, serviceHosts } from "../core/host";

/**
 * Sanitising of assistant answers. Answers come from a model that reads untrusted documents,
 * so everything it writes is treated as hostile: no scripts, handlers, forms or inline styles;
 * links only to the web or mail, always opened outside the app; and nothing is loaded from a
 * host other than the service's own (a remote image is a beacon that can carry vault text in
 * its address), so such media is shown as a link instead.
 */

const webLink = /^(https?:|mailto:)/i;
const forbiddenTags = ["form", "input", "button", "textarea", "select", "option", "optgroup", "fieldset", "datalist", "style"];

/** Elements that show a resource; a remote one becomes a link to it. */
const mediaElements = new Set(["img", "video", "audio", "picture", "image", "feimage"]);
/** Attributes through which an element loads something by itself. */
const loadingAttributes = ["src", "srcset", "poster", "background"];
/** Elements whose `href` loads a resource rather than being followed by a click. */
const hrefLoaders = new Set(["image", "feimage", "use"]);

/** Decides which resource addresses may be loaded into the page. */
export interface MediaPolicy {
  isLoadable(url: string): boolean;
}

/** Addresses of the page's own origin, of the service's hosts, and data or blob addresses load; the rest does not. */
export function serviceMediaPolicy(pageUrl: string, ownOrigins: readonly string[]): MediaPolicy {
  // Scheme and host rather than `origin`, which is "null" for the app's own custom scheme.
  const placeOf = (url: string, base?: string): string | null => {
    try {
      const parsed = new URL(url.trim(), base);
      if (parsed.protocol === "data:" || parsed.protocol === "blob:") return parsed.protocol;
      return parsed.host === "" ? null : `${parsed.protocol}//${parsed.host}`;
    } catch {
      return null;
    }
  };
  const allowed = new Set(["data:", "blob:", ...ownOrigins.map((o) => placeOf(o)).filter((p): p is string => p !== null)]);
  return {
    isLoadable(url) {
      const place = placeOf(url, pageUrl);
      return place !== null && allowed.has(place);
    },
  };
}

function pageMediaPolicy(): MediaPolicy {
  const page = window.location.href;
  const own = [window.location.origin, ...[serviceHosts.appHost, serviceHosts.mobileApiHost, serviceHosts.consoleHost].map((h) => originOf(h))];
  return serviceMediaPolicy(page, own);
}

/** The addresses named by a `srcset`: the first word of each comma-separated candidate. */
export function srcsetUrls(srcset: string): string[] {
  return srcset
    .split(",")
    .map((candidate) => candidate.trim().split(/\s+/)[0] ?? "")
    .filter((url) => url !== "");
}

function attributeUrls(el: Element, name: string): string[] {
  const value = el.getAttribute(name);
  if (value === null) return [];
  return name === "srcset" ? srcsetUrls(value) : [value];
}

function hrefOf(el: Element): string | null {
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
      if (href !== null && !href.trim().startsWith("#")) urls.push(href);
    }
  }
  return urls;
}

/** Keeps an in-app or unknown target from navigating the app itself: web and mail links open outside. */
function secureLink(el: Element): void {
  const href = (hrefOf(el) ?? "").trim();
  if (webLink.test(href)) {
    el.setAttribute("target", "_blank");
    el.setAttribute("rel", "noopener noreferrer");
  } else {
    removeHref(el);
    el.removeAttribute("target");
    el.removeAttribute("rel");
  }
}

/** Replaces remote media by a link to it (or by its text when the address is not a web one). */
function replaceRemoteMedia(el: Element, remote: string): void {
  const doc = el.ownerDocument;
  const label = (el.getAttribute("alt") ?? el.getAttribute("title") ?? "").trim();
  let replacement: Node;
  if (/^https?:/i.test(remote.trim())) {
    const link = doc.createElement("a");
    link.setAttribute("href", remote.trim());
    link.setAttribute("class", "ask-media-link");
    link.textContent = label || remote.trim();
    replacement = link;
  } else {
    replacement = doc.createTextNode(label);
  }
  // The replacement follows the element, so the sanitiser visits (and checks) it next.
  el.parentNode?.insertBefore(replacement, el.nextSibling);
  el.remove();
}

function checkLoads(el: Element, policy: MediaPolicy): void {
  const name = el.localName.toLowerCase();
  if (mediaElements.has(name)) {
    const remote = loadedUrls(el).find((url) => !policy.isLoadable(url));
    if (remote !== undefined) replaceRemoteMedia(el, remote);
    return;
  }
  for (const attr of loadingAttributes) {
    if (attributeUrls(el, attr).some((url) => !policy.isLoadable(url))) el.removeAttribute(attr);
  }
  if (hrefLoaders.has(name)) {
    const href = hrefOf(el);
    if (href !== null && !href.trim().startsWith("#") && !policy.isLoadable(href)) removeHref(el);
  }
}

/** A private DOMPurify instance, so these hooks do not change how other views sanitise. */
export function createAnswerPurifier(policy?: MediaPolicy): Purifier {
  const instance = DOMPurify(window);
  let pagePolicy: MediaPolicy | undefined = policy;
  instance.addHook("afterSanitizeAttributes", (node) => {
    // Element names are upper case in HTML and lower case in SVG; both kinds of `a` are links.
    if (node.nodeType !== 1) return;
    const el = node as Element;
    if (el.localName.toLowerCase() === "a") {
      secureLink(el);
      return;
    }
    pagePolicy ??= pageMediaPolicy();
    checkLoads(el, pagePolicy);
  });
  // Set once: a configuration passed with each call is parsed again every time.
  instance.setConfig({ ADD_ATTR: ["target", "rel"], FORBID_TAGS: forbiddenTags, FORBID_ATTR: ["style"] });
  return instance;
}

let purifier: Purifier | undefined;

export function sanitizeAnswerHtml(html: string): string {
  purifier ??= createAnswerPurifier();
  return purifier.sanitize(html);
}
