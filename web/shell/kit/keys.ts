/** True when keys typed into the element belong to it, so global view shortcuts stay quiet. */
export function isTypingTarget(element: EventTarget | null | undefined): boolean {
  if (!element || typeof element !== "object") return false;
  const el = element as { tagName?: unknown; isContentEditable?: unknown };
  const tag = typeof el.tagName === "string" ? el.tagName.toUpperCase() : "";
  return tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT" || el.isContentEditable === true;
}

/** True when Enter or Space on the element presses it (a button, a link, a switch), so a list's own Enter/Space keys stay quiet. */
export function isPressedByKey(element: EventTarget | null | undefined, key: string): boolean {
  if (key !== "Enter" && key !== " ") return false;
  const el = element as { closest?: (selector: string) => unknown } | null | undefined;
  if (!el || typeof el.closest !== "function") return false;
  return el.closest("button, a[href], [role=button], [role=switch], [role=checkbox], [role=menuitem], [role=tab]") !== null;
}
