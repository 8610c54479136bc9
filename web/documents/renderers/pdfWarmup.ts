/**
 * A PDF worker started for one document while its bytes are still being read: starting it
 * (fetching and compiling the library's worker script) takes about as long as parsing the
 * document, and needs nothing from it. The document's mount takes it over.
 */
import type { PDFWorker } from "pdfjs-dist";
import type { RendererWarmup } from "../viewerTypes";

export interface PdfWorkerWarmup extends RendererWarmup {
  readonly kind: "pdf-worker";
  /** The started worker; null when it was disposed first or the library could not load. */
  readonly worker: Promise<PDFWorker | null>;
}

export function isPdfWorkerWarmup(warmup: RendererWarmup | undefined): warmup is PdfWorkerWarmup {
  return (warmup as PdfWorkerWarmup | undefined)?.kind === "pdf-worker";
}

export function startPdfWorker(): PdfWorkerWarmup {
  let disposed = false;
  const worker = import("./pdfjs").then(
    ({ pdfjs }) => (disposed ? null : new pdfjs.PDFWorker()),
    () => null,
  );
  return {
    kind: "pdf-worker",
    worker,
    dispose() {
      disposed = true;
      void worker.then((started) => started?.destroy());
    },
  };
}
