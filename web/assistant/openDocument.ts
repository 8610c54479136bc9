import { signal } from "@preact/signals";

/** A request, from any view, to show a vault file in the document canvas. */
export interface OpenDocumentRequest {
  path: string;
  page?: number;
  section?: string;
  search?: string;
  /** Grows by one per request, so asking for the same path twice is still a new request. */
  nonce: number;
}

export interface OpenDocumentOptions {
  page?: number;
  section?: string;
  search?: string;
}

/**
 * Whether the shell's document canvas is shown. A request opens it; a view that owns the
 * documents it asked for (the Ask view on a new chat) may close it. One canvas for every view,
 * so a document is never shown twice.
 */
export const documentCanvasOpen = signal(false);

/** The latest request; subscribers that start later still see it. */
export const documentRequest = signal<OpenDocumentRequest | null>(null);

let lastNonce = 0;

export function openDocument(path: string, options?: OpenDocumentOptions): void {
  lastNonce += 1;
  documentRequest.value = {
    path,
    page: options?.page,
    section: options?.section,
    search: options?.search,
    nonce: lastNonce,
  };
}
