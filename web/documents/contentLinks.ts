/**
 * Clicks on links inside rendered documents (note previews, meeting notes, Markdown files in the
 * viewer). Nothing a document links to may navigate the app itself away: web and mail links
 * open outside, in-document anchors scroll inside the document, "vault://" links reveal the
 * file in the Files view, and relative links open the vault file they name in the viewer.
 */

export type LinkTarget =
  | { kind: "web"; url: string }
  | { kind: "anchor"; id: string }
  | { kind: "vault"; path: string }
  | { kind: "relative"; path: string; section?: string }
  | { kind: "none" };

const VAULT_SCHEME = "vault://";
const outside = /^(?:https?:|mailto:)/i;
const anyScheme = /^[a-z][a-z0-9+.\-]*:/i;

function decode(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

/** The folder part of a vault path ("" for a file at the root). */
function folderOf(path: string): string {
  const trimmed = path.replace(/^\/+/, "");
  const slash = trimmed.lastIndexOf("/");
  return slash < 0 ? "" : trimmed.slice(0, slash);
}

/** A relative reference resolved against a folder of the vault; none when it climbs above the root. */
export function resolveVaultPath(folder: string, reference: string): string | null {
  const parts = reference.startsWith("/") ? [] : folder.split("/").filter((p) => p !== "");
  for (const segment of reference.split("/")) {
    if (segment === "" || segment === ".") continue;
    if (segment === "..") {
      if (parts.length === 0) return null;
      parts.pop();
    } else {
      parts.push(segment);
    }
  }
  return parts.length === 0 ? null : parts.join("/");
}

/** What a click on a link with this `href` should do, inside a document at `basePath`. */
export function classifyLink(href: string, basePath = ""): LinkTarget {
  const ref = href.trim();
  if (ref === "") return { kind: "none" };
  if (outside.test(ref)) return { kind: "web", url: ref };
  if (ref.startsWith("#")) return ref.length > 1 ? { kind: "anchor", id: decode(ref.slice(1)) } : { kind: "none" };
  if (ref.toLowerCase().startsWith(VAULT_SCHEME)) return { kind: "vault", path: decode(ref.slice(VAULT_SCHEME.length)) };
  if (anyScheme.test(ref) || ref.startsWith("//")) return { kind: "none" };
  const hash = ref.indexOf("#");
  const beforeHash = hash < 0 ? ref : ref.slice(0, hash);
  const section = hash < 0 ? undefined : decode(ref.slice(hash + 1)) || undefined;
  const query = beforeHash.indexOf("?");
  const pathText = decode(query < 0 ? beforeHash : beforeHash.slice(0, query));
  if (pathText === "") return section ? { kind: "anchor", id: section } : { kind: "none" };
  const path = resolveVaultPath(folderOf(basePath), pathText);
  return path === null ? { kind: "none" } : { kind: "relative", path, section };
}

/** GitHub's heading slug: lower case, punctuation dropped, spaces as "-". */
export function headingSlug(text: string): string {
  return text
    .trim()
    .toLowerCase()
    .replace(/[^\p{L}\p{N}\s_-]/gu, "")
    .replace(/\s/g, "-");
}

function cssEscape(text: string): string {
  return typeof CSS !== "undefined" && CSS.escape ? CSS.escape(text) : text.replace(/[^a-zA-Z0-9_-]/g, (c) => `\\${c}`);
}

/** The element an in-document anchor names: by id, by name, or a heading whose slug matches. */
export function findAnchorTarget(root: Element, id: string): Element | null {
  const byId = root.querySelector(`#${cssEscape(id)}`) ?? root.querySelector(`[name="${cssEscape(id)}"]`);
  if (byId) return byId;
  const wanted = headingSlug(id);
  for (const heading of root.querySelectorAll("h1, h2, h3, h4, h5, h6")) {
    if (headingSlug(heading.textContent ?? "") === wanted) return heading;
  }
  return null;
}

function scrollsVertically(el: Element): boolean {
  const overflow = getComputedStyle(el).overflowY;
  return (overflow === "auto" || overflow === "scroll") && el.scrollHeight > el.clientHeight;
}

/** Scrolls the nearest scrolling ancestor so the target sits at its top; outer boxes stay put. */
export function scrollToTarget(target: Element): void {
  let box = target.parentElement;
  while (box && !scrollsVertically(box)) box = box.parentElement;
  if (!box) return;
  const offset = target.getBoundingClientRect().top - box.getBoundingClientRect().top;
  const still = typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches;
  box.scrollTo({ top: box.scrollTop + offset, behavior: still ? "auto" : "smooth" });
}

export interface ContentLinkActions {
  /** Opens a vault file in the viewer. */
  open: (path: string, section?: string) => void;
  /** Shows a vault path in the Files view. */
  reveal: (path: string) => void;
  /** Opens a web or mail address outside the app. */
  openOutside?: (url: string) => void;
}

function openOutsideWindow(url: string): void {
  window.open(url, "_blank", "noopener,noreferrer");
}

/** Handles link clicks under `element` (a document at `basePath`); returns the cleanup. */
export function bindContentLinks(element: Element, basePath: string, actions: ContentLinkActions): () => void {
  const onClick = (event: Event) => {
    const target = event.target;
    if (!(target instanceof Element) || event.defaultPrevented) return;
    const link = target.closest("a");
    if (!link || !element.contains(link)) return;
    const href = link.getAttribute("href") ?? link.getAttribute("xlink:href");
    if (href === null) return;
    const resolved = classifyLink(href, basePath);
    if (resolved.kind === "web" && link.getAttribute("target") === "_blank") return;
    event.preventDefault();
    switch (resolved.kind) {
      case "web":
        (actions.openOutside ?? openOutsideWindow)(resolved.url);
        return;
      case "anchor": {
        const found = findAnchorTarget(element, resolved.id);
        if (found) scrollToTarget(found);
        return;
      }
      case "vault":
        actions.reveal(resolved.path);
        return;
      case "relative":
        actions.open(resolved.path, resolved.section);
        return;
      case "none":
        return;
    }
  };
  element.addEventListener("click", onClick);
  return () => element.removeEventListener("click", onClick);
}
