// What a person cannot reach in the current view: controls pushed past the view's edge or cut
// off by a box that clips them, and long texts shown only in part without their whole text on
// a title or a name. Runs in the page (pass it to `page.evaluate`), so it keeps to itself.

/**
 * Every control of `main` (buttons, links, fields, tabs, progress bars, focusable boxes) that a
 * person cannot bring into sight, and every text holding one of `texts` (by its first 24
 * characters) that is cut or pushed away without the whole text on the title or name of it or
 * of a box around it. A box that scrolls sideways or down counts as reachable, as long as the
 * box itself is. Each finding is one line naming the element and why.
 */
export function unreachableInView(texts: readonly string[]): string[] {
  const main = document.querySelector("main[data-view-key]");
  if (!main) return ["no view is shown"];
  const mainBox = main.getBoundingClientRect();
  const findings: string[] = [];
  const scrolls = (value: string) => value === "auto" || value === "scroll";
  const clips = (value: string) => value === "hidden" || value === "clip";

  /** Why the element cannot be brought into sight, or "" when it can. */
  const whyOutOfReach = (el: Element): string => {
    const r = el.getBoundingClientRect();
    let box = { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
    for (let a = el.parentElement; a; a = a.parentElement) {
      const style = getComputedStyle(a);
      const area = a.getBoundingClientRect();
      const name = `${a.tagName.toLowerCase()}.${String(a.className).trim().replace(/\s+/g, ".")}`;
      if (clips(style.overflowX) && (box.left < area.left - 1 || box.right > area.right + 1)) {
        return `cut sideways by ${name} (${Math.round(area.left)}–${Math.round(area.right)} px, it spans ${Math.round(box.left)}–${Math.round(box.right)} px)`;
      }
      if (clips(style.overflowY) && (box.top < area.top - 1 || box.bottom > area.bottom + 1)) return `cut off below or above by ${name}`;
      // Scrolling brings any part of the element into the box's visible area.
      if (scrolls(style.overflowX)) box = { ...box, left: Math.max(area.left, Math.min(box.left, area.right - 1)), right: Math.min(area.right, Math.max(box.right, area.left + 1)) };
      if (scrolls(style.overflowY)) box = { ...box, top: Math.max(area.top, Math.min(box.top, area.bottom - 1)), bottom: Math.min(area.bottom, Math.max(box.bottom, area.top + 1)) };
      if (a === main) break;
    }
    return box.left < mainBox.left - 1 || box.right > mainBox.right + 1 ? "outside the view" : "";
  };
  const shown = (el: Element) => {
    const r = el.getBoundingClientRect();
    return r.width > 1 && r.height > 1 && getComputedStyle(el).visibility !== "hidden";
  };
  const describe = (el: Element) =>
    `${el.tagName.toLowerCase()} "${(el.getAttribute("aria-label") ?? el.getAttribute("title") ?? el.textContent ?? "").trim().slice(0, 32)}"`;

  const controls = 'button, a[href], input, select, textarea, [role="button"], [role="tab"], [role="progressbar"], [tabindex]:not([tabindex="-1"])';
  for (const el of main.querySelectorAll(controls)) {
    if (!shown(el)) continue;
    const why = whyOutOfReach(el);
    if (why) findings.push(`${describe(el)}: ${why}`);
  }

  for (const text of texts) {
    const head = text.slice(0, 24);
    const walker = document.createTreeWalker(main, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const host = node.parentElement;
      if (!host || !(node.textContent ?? "").includes(head) || !shown(host)) continue;
      const around: Element[] = [];
      for (let a: Element | null = host; a && a !== main; a = a.parentElement) around.push(a);
      const carried = around.some((a) => (a.getAttribute("title") ?? "").includes(text) || (a.getAttribute("aria-label") ?? "").includes(text));
      if (carried) continue;
      const why = whyOutOfReach(host);
      const cut = host.scrollWidth > host.clientWidth + 1 || host.scrollHeight > host.clientHeight + 1;
      const partial = !(host.textContent ?? "").includes(text);
      if (why || cut || partial) findings.push(`text in ${describe(host)}: ${why || (cut ? "cut" : "only in part")}, and no title or name holds it whole`);
    }
  }
  return findings;
}
