/**
 * Which renderer shows a document: `RendererTable` (data, in MIME-resolution order),
 * `extOf` and `resolveRenderer`. Every row loads its renderer module on first use, so the
 * document libraries stay out of the page's first bundle.
 */
import { startPdfWorker } from "./renderers/pdfWarmup";
import type { MountOptions, RendererEntry } from "./viewerTypes";

export const RendererTable: readonly RendererEntry[] = [
  {
    id: "pdf", backend: "pdf", label: "PDF", extensions: ["pdf"], mimes: ["application/pdf"],
    warmUp: startPdfWorker,
    mount: async (o) => (await import("./renderers/pdf")).mountPdf(o),
  },
  {
    id: "office-convert", backend: "pdf", label: "Presentation / Office (converted)",
    extensions: ["pptx", "ppt", "odp", "key", "pages", "numbers", "odg", "vsdx"],
    mimes: ["application/vnd.openxmlformats-officedocument.presentationml.presentation", "application/vnd.ms-powerpoint"],
    mount: async (o) => (await import("./renderers/officeConvert")).mountConverted(o),
  },
  {
    id: "docx", backend: "dom", label: "Word", extensions: ["docx", "docm"],
    mimes: ["application/vnd.openxmlformats-officedocument.wordprocessingml.document"],
    mount: async (o) => (await import("./renderers/docx")).mountDocx(o),
  },
  {
    id: "sheet", backend: "dom", label: "Spreadsheet", extensions: ["xlsx", "xls", "xlsm", "ods"],
    mimes: ["application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "application/vnd.ms-excel"],
    mount: async (o) => (await import("./renderers/sheet")).mountSheet(o),
  },
  {
    id: "csv", backend: "dom", label: "CSV", extensions: ["csv", "tsv"], mimes: ["text/csv"],
    mount: async (o) => (await import("./renderers/csv")).mountCsv(o),
  },
  {
    id: "image", backend: "dom", label: "Image", extensions: ["png", "jpg", "jpeg", "gif", "webp", "svg", "bmp", "ico", "avif"],
    mimes: ["image/"],
    mount: async (o) => (await import("./renderers/image")).mountImage(o),
  },
  {
    id: "html", backend: "dom", label: "HTML", extensions: ["html", "htm", "xhtml"], mimes: ["text/html", "application/xhtml+xml"],
    mount: async (o) => (await import("./renderers/html")).mountHtml(o),
  },
  {
    id: "markdown", backend: "dom", label: "Markdown", extensions: ["md", "markdown", "mdx", "mdown", "mkd"], mimes: ["text/markdown"],
    mount: async (o) => (await import("./renderers/markdown")).mountMarkdown(o),
  },
  {
    id: "code", backend: "dom", label: "Code / Text",
    extensions: [
      "ts", "tsx", "js", "jsx", "mjs", "cjs", "go", "rs", "py", "rb", "java", "c", "h", "cpp", "cc", "cs", "php", "swift", "kt",
      "sh", "bash", "zsh", "json", "yaml", "yml", "toml", "ini", "css", "scss", "sql", "xml", "txt", "log", "env", "gitignore",
      "dockerfile", "makefile", "conf",
    ],
    mimes: ["text/plain", "application/json", "text/"],
    mount: async (o) => (await import("./renderers/code")).mountCode(o),
  },
];

const byExtension = new Map<string, RendererEntry>();
for (const entry of RendererTable) for (const ext of entry.extensions) byExtension.set(ext, entry);

/** The lower-cased extension; a name without one (or a dot file) gives the whole name. */
export function extOf(path: string): string {
  const name = path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
  const dot = name.lastIndexOf(".");
  return (dot <= 0 ? name : name.slice(dot + 1)).toLowerCase();
}

function mimeMatches(entry: RendererEntry, mime: string): boolean {
  return entry.mimes.some((m) => m === mime || (m.endsWith("/") && mime.startsWith(m)));
}

export function resolveRenderer({ path, mime }: { path: string; mime?: string }): RendererEntry {
  const byExt = byExtension.get(extOf(path));
  if (byExt) return byExt;
  if (mime) {
    const lower = mime.toLowerCase();
    const byMime = RendererTable.find((entry) => mimeMatches(entry, lower));
    if (byMime) return byMime;
  }
  return byExtension.get("txt")!;
}

export interface RendererRegistryShape {
  renderers: readonly RendererEntry[];
  resolveRenderer: typeof resolveRenderer;
  extOf: typeof extOf;
  mount(entry: RendererEntry, options: MountOptions): Promise<import("./viewerTypes").DocumentHandle>;
}

export const RendererRegistry: RendererRegistryShape = {
  renderers: RendererTable,
  resolveRenderer,
  extOf,
  mount: (entry, options) => entry.mount(options),
};
