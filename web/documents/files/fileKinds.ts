/** Vault paths as the Files view shows them: base name, folder, extension, kind, icon and type label. */
import { trimSlashes } from "../../shell/kit/text";

export type PreviewKind = "md" | "image" | "pdf" | "audio" | "text" | "unknown";

export const ImageExtensions: readonly string[] = ["png", "jpg", "jpeg", "gif", "webp", "svg", "bmp"];
export const AudioExtensions: readonly string[] = ["mp3", "wav", "m4a", "ogg", "aac"];
export const TextExtensions: readonly string[] = [
  "json", "txt", "csv", "log", "md", "markdown", "yaml", "yml", "toml", "ini", "js", "ts", "tsx", "jsx", "go", "py",
  "rb", "rs", "java", "c", "h", "cpp", "css", "html", "xml", "sh", "sql", "env", "conf",
];

/** Tested in order, so md and markdown are "md" although they are text too. */
const KindRows: readonly { kind: PreviewKind; extensions: readonly string[] }[] = [
  { kind: "md", extensions: ["md", "markdown"] },
  { kind: "image", extensions: ImageExtensions },
  { kind: "pdf", extensions: ["pdf"] },
  { kind: "audio", extensions: AudioExtensions },
  { kind: "text", extensions: TextExtensions },
];

export function fileBaseName(path: string): string {
  const clean = trimSlashes(path);
  return clean.slice(clean.lastIndexOf("/") + 1);
}

export function parentFolder(path: string): string {
  const clean = trimSlashes(path);
  const slash = clean.lastIndexOf("/");
  return slash < 0 ? "" : clean.slice(0, slash);
}

/** Lower-case text after the last "." of the base name; "" when there is none. */
export function fileExtension(path: string): string {
  const base = fileBaseName(path);
  const dot = base.lastIndexOf(".");
  return dot < 0 ? "" : base.slice(dot + 1).toLowerCase();
}

export function previewKind(path: string): PreviewKind {
  const ext = fileExtension(path);
  return KindRows.find((row) => row.extensions.includes(ext))?.kind ?? "unknown";
}

const KindIcons: Readonly<Record<PreviewKind, string>> = {
  md: "file",
  image: "image",
  pdf: "book",
  audio: "speaker",
  text: "file",
  unknown: "file",
};

export function fileKindIcon(path: string): string {
  return fileExtension(path) === "csv" ? "table" : KindIcons[previewKind(path)];
}

export function fileTypeLabel(node: { path: string; is_dir: boolean }): string {
  if (node.is_dir) return "Folder";
  return fileExtension(node.path).toUpperCase() || "File";
}

/** A path made safe inside a CSS attribute selector in double quotes. */
export function cssEscapePath(path: string): string {
  if (typeof CSS !== "undefined" && typeof CSS.escape === "function") return CSS.escape(path);
  return path.replace(/["\\]/g, "\\$&");
}
