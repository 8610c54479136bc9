/**
 * What the canvas does with one `OpenDocumentRequest`: open (or reuse) the tab, then apply the
 * request's page, section and search once that document is ready. A load that ends in
 * anything but "ready", or a tab closed first, drops them.
 */
import type { OpenDocumentRequest } from "../assistant/openDocument";
import type { ViewerController } from "./viewerController";

export async function applyRequestTo(controller: ViewerController, request: OpenDocumentRequest): Promise<void> {
  try {
    if (request.page !== undefined) await controller.gotoPage(request.page);
    if (request.section !== undefined) controller.gotoSection(request.section);
    if (request.search !== undefined) {
      const hits = await controller.search(request.search);
      if (hits.length > 0) controller.highlight(hits[0]!.id);
    }
  } catch {
    /* a document that cannot go to the place asked for still shows */
  }
}

export function hasPlacement(request: OpenDocumentRequest): boolean {
  return request.page !== undefined || request.section !== undefined || request.search !== undefined;
}

/** Applies the request when the controller's current load is ready (at once when it already is). */
export function applyWhenReady(controller: ViewerController, request: OpenDocumentRequest): void {
  if (!hasPlacement(request)) return;
  let stop: (() => void) | null = null;
  let done = false;
  const finish = () => {
    done = true;
    stop?.();
  };
  stop = controller.subscribe((state) => {
    if (done) return;
    if (state.phase === "ready") {
      finish();
      void applyRequestTo(controller, request);
    } else if (state.phase === "error" || state.phase === "empty" || state.phase === "folder") {
      finish();
    }
  });
  if (done) stop();
}
