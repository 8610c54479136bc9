/** Images: shown through an object URL of the bytes with the type their extension names. */
import { createDomHandle, div } from "../domHandle";
import type { DocumentHandle, MountOptions } from "../viewerTypes";

export const ImageMimeTypes: Readonly<Record<string, string>> = {
  png: "image/png", jpg: "image/jpeg", jpeg: "image/jpeg", gif: "image/gif", webp: "image/webp",
  svg: "image/svg+xml", bmp: "image/bmp", ico: "image/x-icon", avif: "image/avif",
};

export function imageMimeType(ext: string, mime?: string): string {
  if (mime) return mime;
  return Object.hasOwn(ImageMimeTypes, ext) ? ImageMimeTypes[ext]! : "application/octet-stream";
}

export async function mountImage(options: MountOptions): Promise<DocumentHandle> {
  const url = URL.createObjectURL(new Blob([options.bytes], { type: imageMimeType(options.ext, options.mime) }));
  const root = div("viewer-scroll viewer-image-scroll");
  const content = div("viewer-image");
  const img = document.createElement("img");
  img.alt = options.path;
  img.decoding = "async";
  img.src = url;
  content.append(img);
  root.append(content);
  options.container.replaceChildren(root);
  return createDomHandle({
    root,
    content,
    format: options.ext,
    initialZoom: options.zoom,
    capabilities: { search: false, outline: false },
    onDestroy: () => URL.revokeObjectURL(url),
  });
}
