/**
 * pdf.js, loaded with the PDF renderer. Its worker is a separate asset of this build (the
 * file name carries its content hash), served from the app's own origin.
 */
import * as pdfjs from "pdfjs-dist";
import workerUrl from "pdfjs-dist/build/pdf.worker.min.mjs?url";
import "pdfjs-dist/web/pdf_viewer.css";

pdfjs.GlobalWorkerOptions.workerSrc = workerUrl;

export { pdfjs, workerUrl };
