/** The outline of a rendered DOM document: one entry per heading, nested by level. */
import type { OutlineEntry } from "./viewerTypes";

export function headingSlug(text: string): string {
  const slug = text.toLowerCase().replace(/[^a-z0-9]+/g, "-").replace(/^-+|-+$/g, "").slice(0, 40);
  return slug === "" ? "h" : slug;
}

/** Nests entries by level: each entry becomes a child of the nearest earlier entry with a lower level. */
export function nestByLevel(entries: OutlineEntry[]): OutlineEntry[] {
  const top: OutlineEntry[] = [];
  const stack: OutlineEntry[] = [];
  for (const entry of entries) {
    while (stack.length > 0 && stack[stack.length - 1]!.level >= entry.level) stack.pop();
    const parent = stack[stack.length - 1];
    if (parent) (parent.children ??= []).push(entry);
    else top.push(entry);
    stack.push(entry);
  }
  return top;
}

/** Gives ids to headings that have none ("sec-<n>-<slug>"), so sections can be scrolled to. */
export function headingOutline(element: Element): OutlineEntry[] {
  const headings = [...element.querySelectorAll("h1, h2, h3, h4, h5, h6")];
  const entries = headings.map((heading, n): OutlineEntry => {
    const title = (heading.textContent ?? "").trim();
    let id = heading.id;
    if (!id) {
      id = `sec-${n}-${headingSlug(title)}`;
      heading.id = id;
    }
    return { id, title: title || "Untitled", level: Number(heading.tagName.slice(1)) - 1, anchor: id };
  });
  return nestByLevel(entries);
}
