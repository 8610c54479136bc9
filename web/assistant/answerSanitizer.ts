import type { DOMPurify as Purifier } from "dompurify";
import { createContentPurifier, outsideLinksOnly, type MediaPolicy } from "../core/contentPolicy";

/**
 * Sanitising of assistant answers (and reports). Answers come from a model that reads untrusted
 * documents, so they go through the shared content policy (core/contentPolicy) with the
 * strictest link rule: links only to the web or mail, always opened outside the app.
 */

export { serviceMediaPolicy, srcsetUrls, type MediaPolicy } from "../core/contentPolicy";

const forbiddenTags = ["form", "input", "button", "textarea", "select", "option", "optgroup", "fieldset", "datalist"];

export function createAnswerPurifier(policy?: MediaPolicy): Purifier {
  return createContentPurifier({ media: policy, links: outsideLinksOnly, config: { FORBID_TAGS: forbiddenTags } });
}

let purifier: Purifier | undefined;

export function sanitizeAnswerHtml(html: string): string {
  purifier ??= createAnswerPurifier();
  return purifier.sanitize(html);
}
