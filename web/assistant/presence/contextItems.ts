/**
 * The "In context" list: documents the person opened and sources the sidebar's answers cited,
 * newest first, at most 14. It lives for the page and is never stored.
 */
import { effect, signal } from "@preact/signals";
import type { ShellIconName } from "../../shell/icons";
import { documentRequest, openDocument } from "../openDocument";

export type ContextKind = "Decision" | "Session" | "Risk" | "Meeting" | "Note" | "File" | "Source";
export type ContextVia = "you" | "qUELVo";

export interface ContextItem {
  /** Equal to `path`. */
  id: string;
  label: string;
  kind: ContextKind;
  via: ContextVia;
  path: string;
  /** Page-wide counter, one more for every addition. */
  seq: number;
}

export const ContextListLimit = 14;

export const contextItems = signal<ContextItem[]>([]);

let seq = 0;

/** The last non-empty segment of a path. */
export function fileNameOf(path: string): string {
  const parts = path.split("/").filter((p) => p !== "");
  return parts[parts.length - 1] ?? "";
}

const kindRules: Array<{ kind: ContextKind; icon: ShellIconName; test: (p: string, n: string) => boolean }> = [
  { kind: "Decision", icon: "plan", test: (p, n) => /^decisions-learnings\//.test(p) || /^key-decisions/.test(n) },
  { kind: "Session", icon: "memory", test: (p, n) => /^session-summary\//.test(p) || /^ai-session-summary/.test(n) },
  { kind: "Risk", icon: "plan", test: (p, n) => /^risks?-registry/.test(p) || /^risk-registry/.test(n) },
  { kind: "Meeting", icon: "meetings", test: (p) => /^meetings\//.test(p) },
  { kind: "Note", icon: "notes", test: (_, n) => n.endsWith(".md") },
  { kind: "File", icon: "files", test: (_, n) => /\.(xlsx?|csv|pdf|png|jpe?g|gif|svg|json|zip|docx?|pptx?)$/.test(n) },
];

/** What a vault path is, for the row's caption. */
export function contextKind(path: string): ContextKind {
  const p = path.toLowerCase();
  const n = fileNameOf(p);
  return kindRules.find((rule) => rule.test(p, n))?.kind ?? "Source";
}

export function contextKindIcon(kind: ContextKind): ShellIconName {
  return kindRules.find((rule) => rule.kind === kind)?.icon ?? "notes";
}

/** The list after adding `path`: pure, so the rules can be checked without the store. */
export function withContextItem(list: readonly ContextItem[], path: string, via: ContextVia, title: string | undefined, nextSeq: number): ContextItem[] {
  const existing = list.find((item) => item.id === path);
  const item: ContextItem = {
    id: path,
    path,
    label: title || existing?.label || fileNameOf(path),
    kind: existing?.kind ?? contextKind(path),
    via: existing?.via ?? via,
    seq: nextSeq,
  };
  return [item, ...list.filter((i) => i.id !== path)].slice(0, ContextListLimit);
}

export function addContextItem(path: string, via: ContextVia = "you", title?: string): void {
  if (!path) return;
  seq += 1;
  contextItems.value = withContextItem(contextItems.peek(), path, via, title, seq);
}

export function reopenContextItem(item: ContextItem): void {
  if (item.path) openDocument(item.path);
}

export function clearContextItems(): void {
  contextItems.value = [];
}

let tracking = false;
let lastNonce = -1;

/** Records every document request with a path, the current one included, once per request. */
export function trackDocumentRequests(): void {
  if (tracking) return;
  tracking = true;
  effect(() => {
    const request = documentRequest.value;
    if (!request || request.nonce === lastNonce) return;
    lastNonce = request.nonce;
    if (request.path) addContextItem(request.path, "you");
  });
}
