/**
 * Vault Markdown to HTML without a page around it (it also runs in a worker): GitHub-flavoured
 * Markdown with single line breaks kept. The HTML is not yet sanitised: `vaultMarkdown` does that
 * on the page.
 */
import { Marked, type Token } from "marked";

export const vaultMarked = new Marked({ gfm: true, breaks: true, async: false });

/** Most top-level blocks in one piece of `markdownPieces` when no heading comes to start a new one. */
export const MAX_BLOCKS_PER_PIECE = 24;

/**
 * The HTML of `text` in pieces that, joined, give the whole text's HTML: a new piece starts at
 * every heading and after `MAX_BLOCKS_PER_PIECE` blocks, so an edit changes one piece (or a few)
 * and the pieces before it stay the same.
 */
export function markdownPieces(text: string): string[] {
  const tokens = vaultMarked.lexer(text);
  const groups: Token[][] = [];
  let group: Token[] = [];
  let blocks = 0;
  for (const token of tokens) {
    if (group.length > 0 && (token.type === "heading" || blocks >= MAX_BLOCKS_PER_PIECE)) {
      groups.push(group);
      group = [];
      blocks = 0;
    }
    group.push(token);
    if (token.type !== "space") blocks += 1;
  }
  if (group.length > 0) groups.push(group);
  return groups.map((list) => vaultMarked.parser(list));
}
