/** True when keys typed into the element belong to it, so global view shortcuts stay quiet. */
export function isTypingTarget(element: EventTarget | null | undefined): boolean {
  if (!element || typeof element !== "object") return false;
  const el = element as { tagName?: unknown; isContentEditable?: unknown };
  const tag = typeof el.tagName === "string" ? el.tagName.toUpperCase() : "";
  return tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT" || el.isContentEditable === true;
}
